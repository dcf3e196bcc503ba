/*
 * Picks the hardware strip's six texts out of labelled snapshot rows, the first match winning.
 */
#include "cards/result_card_hardware.h"

namespace tallyforge::cards {

ResultCardHardware ResultCardHardware::fromSnapshotRows(const std::vector<SystemSnapshot::Row>& rows) {
    const auto value = [&rows](std::string_view label) {
        for (const auto& row : rows) {
            if (row.label == label) return QString::fromStdString(row.value);
        }
        return QString();
    };
    namespace L = SystemSnapshot::Labels;
    ResultCardHardware hardware{value(L::cpu), value(L::cores),  value(L::architecture),
                                value(L::gpu), value(L::memory), value(L::os)};
    // Blanks count as empty here; the other five fields have no fallback and stay empty when their
    // row is missing.
    if (hardware.graphics.trimmed().isEmpty()) hardware.graphics = QStringLiteral("Unavailable");
    return hardware;
}

}  // namespace tallyforge::cards
