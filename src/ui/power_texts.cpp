/*
 * Formats power and energy figures with a fixed number of decimals for each unit, as plain strings
 * without any Qt types.
 */
#include "ui/power_texts.h"

#include <cmath>

#include "model/text_rules.h"

namespace tallyforge::ui {

using BenchmarkRunner::format;

std::string livePowerText(const std::optional<LivePower>& power) {
    if (!power) return "--";
    if (power->state != PowerState::present) return std::string(powerStateText(power->state));
    if (!power->watts || !std::isfinite(*power->watts)) return "--";
    return format(*power->watts, 1) + " W";
}

ValueAndUnit energyText(double joules) {
    // The magnitude picks the unit, so negative values follow the same limit: 999 stays 999.0 J,
    // 1500 becomes 1.50 kJ.
    if (std::abs(joules) < 1000) return {format(joules, 1), "J"};
    return {format(joules / 1000, 2), "kJ"};
}

ValueAndUnit wattsText(double watts) {
    return {format(watts, 1), "W"};
}

ValueAndUnit perWattText(double pointsPerWatt) {
    return {format(pointsPerWatt, 2), "pts/W"};
}

std::string basisText(PowerBasis basis) {
    return "Basis: " + std::string(powerBasisText(basis));
}

}  // namespace tallyforge::ui
