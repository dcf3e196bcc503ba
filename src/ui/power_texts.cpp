#include "ui/power_texts.h"

#include <cmath>
#include <cstdio>

namespace tallyforge::ui {

namespace {
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

std::string livePowerText(const std::optional<LivePower>& power) {
    if (!power) return "--";
    if (power->state != PowerState::present) return std::string(powerStateText(power->state));
    if (!power->watts || !std::isfinite(*power->watts)) return "--";
    return formatted("%.1f W", *power->watts);
}

ValueAndUnit energyText(double joules) {
    if (std::abs(joules) < 1000) return {formatted("%.1f", joules), "J"};
    return {formatted("%.2f", joules / 1000), "kJ"};
}

ValueAndUnit wattsText(double watts) {
    return {formatted("%.1f", watts), "W"};
}

ValueAndUnit perWattText(double pointsPerWatt) {
    return {formatted("%.2f", pointsPerWatt), "pts/W"};
}

std::string basisText(PowerBasis basis) {
    return "Basis: " + std::string(powerBasisText(basis));
}

}  // namespace tallyforge::ui
