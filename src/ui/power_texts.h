#pragma once

// The number-to-text rules of the power and energy figures, pure so tests check them as text.
#include <optional>
#include <string>

#include "run/live_power.h"

namespace tallyforge::ui {

struct ValueAndUnit {
    std::string value;
    std::string unit;
    bool operator==(const ValueAndUnit&) const = default;
};

// "37.5 W" for a figure; "--" before the first reading and while the sources read but give no
// figure yet; otherwise the state's word, "Unavailable" or "Needs permission".
std::string livePowerText(const std::optional<LivePower>& power);
// "%.1f" J below 1000 J, "%.2f" kJ from there.
ValueAndUnit energyText(double joules);
// "%.1f" W.
ValueAndUnit wattsText(double watts);
// "%.2f" pts/W.
ValueAndUnit perWattText(double pointsPerWatt);
// "Basis: CPU package + GPU": which sources a figure per watt divides by.
std::string basisText(PowerBasis basis);

}  // namespace tallyforge::ui
