#pragma once

// A run's power figures in its JSON, and back: each pass's sources ("energy"), a result's power
// state ("power") and score per watt ("perWatt"), and the run's energy. The readers are lenient
// (a run written by any version): what is missing or of another type is absent, never an error.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "probes/power_accumulator.h"
#include "probes/power_meter.h"
#include "probes/power_per_watt.h"

namespace tallyforge {

// [{"id","name","role","interface","status","joules","meanWatts","seconds"}], joules and
// meanWatts null where the pass has none.
nlohmann::ordered_json passEnergyJSON(const std::vector<PassEnergy>& pass);
// The sources as written; an entry without a known role, interface or status is left out, since
// it cannot be added up with the others.
std::vector<PassEnergy> passEnergyFromJSON(const nlohmann::json& value);

// {"pointsPerWatt","watts","basis"} or null.
nlohmann::ordered_json perWattJSON(const std::optional<ScorePerWatt>& perWatt);
std::optional<ScorePerWatt> perWattFromJSON(const nlohmann::json& value);

// "Present", "Unavailable", "Needs permission"; anything else reads as absent.
std::optional<PowerState> powerStateFromJSON(const nlohmann::json& value);

// The energy of a run: the sum over its results of what their figure per watt divides by, in
// the pass that figure comes from.
struct RunEnergy {
    double joules = 0;
    std::string basis;  // one basis text, or each of them in order, ", " between
    friend bool operator==(const RunEnergy&, const RunEnergy&) = default;
};
// {"joules","basis"} or null.
nlohmann::ordered_json runEnergyJSON(const std::optional<RunEnergy>& energy);

}  // namespace tallyforge
