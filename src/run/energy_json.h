#pragma once

// The energy members of a run's JSON, written and read back: the one reader of them, for the
// history, the comparison and the views alike. In a result:
//
//   "power":"Present" | "Unavailable" | "Needs permission"
//   "perWatt":{"pointsPerWatt":61.2,"watts":45.3,"basis":"CPU package + GPU"} or null
//   per pass "energy":[{"id":"intel-rapl:0","name":"package-0","role":"cpuPackage",
//                       "interface":"powercap","status":"measured","joules":612.5,
//                       "meanWatts":40.8,"seconds":15.01}, ...]
//
// and at the top level "energy":{"joules":8123.4,"basis":"CPU package + GPU"} or null. The words
// are those of powerStateText, powerBasisText, powerRoleName, powerInterfaceName and
// passEnergyStatusName; "joules" and "meanWatts" are null where a source has no such figure.
// Keys a reader does not know are ignored, so a later writer's members do not break it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/expected.h"
#include "probes/power_accumulator.h"
#include "probes/power_meter.h"
#include "probes/power_per_watt.h"

namespace tallyforge {

struct RunEnergy {
    double joules = 0;
    std::string basis;  // as written: the sources the run's energy adds up
    friend bool operator==(const RunEnergy&, const RunEnergy&) = default;
};

// A word back to what it names; none for a word no writer uses.
std::optional<PowerState> powerStateFromText(std::string_view text);
std::optional<PowerBasis> powerBasisFromText(std::string_view text);
std::optional<PowerRole> powerRoleFromName(std::string_view text);
std::optional<PowerInterface> powerInterfaceFromName(std::string_view text);
std::optional<PassEnergyStatus> passEnergyStatusFromName(std::string_view text);

// Each error is one line naming what is wrong ("energy[1] has an unknown \"role\" (\"fan\")").
Expected<PowerState, std::string> powerStateFromJSON(const nlohmann::json& value);
// None for null.
Expected<std::optional<ScorePerWatt>, std::string> scorePerWattFromJSON(const nlohmann::json& value);
// One pass's sources, in the order written. Only the meter's id, name, role and interface are
// kept in the JSON; the rest of PowerMeterInfo stays at its defaults.
Expected<std::vector<PassEnergy>, std::string> passEnergyFromJSON(const nlohmann::json& value);
// None for null.
Expected<std::optional<RunEnergy>, std::string> runEnergyFromJSON(const nlohmann::json& value);

// The writers of the members above; null for an absent per-watt figure or run energy.
nlohmann::ordered_json passEnergyJSON(const std::vector<PassEnergy>& pass);
nlohmann::ordered_json perWattJSON(const std::optional<ScorePerWatt>& perWatt);
nlohmann::ordered_json runEnergyJSON(const std::optional<RunEnergy>& energy);

}  // namespace tallyforge
