#include "cards/result_card_hardware.h"

namespace tallyforge::cards {

ResultCardHardware ResultCardHardware::fromSnapshotRows(const std::vector<SystemSnapshot::Row>& rows) {
    const auto value = [&rows](const char* label) {
        for (const auto& row : rows) {
            if (row.label == label) return QString::fromStdString(row.value);
        }
        return QString();
    };
    ResultCardHardware hardware{value("CPU"),       value("Cores"),  value("Architecture"),
                                value("Metal GPU"), value("Memory"), value("macOS")};
    if (hardware.graphics.trimmed().isEmpty()) hardware.graphics = QStringLiteral("Unavailable");
    return hardware;
}

}  // namespace tallyforge::cards
