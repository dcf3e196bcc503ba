/*
 * Converts power figures between their structs and JSON. The writers build ordered_json, which
 * keeps the keys in the order given here, and spell enumerations through their name functions. The
 * readers go the other way by comparing a text with the name of each listed value. They fetch
 * members through textAt and numberAt, which turn a missing or mistyped one into nullopt, and each
 * reader then decides whether that means a default, a skipped entry or no figure.
 */
#include "run/power_json.h"

#include <array>
#include <cmath>
#include <string>

namespace tallyforge {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// Null stands for an absent value and for a non-finite one, since JSON has no NaN or infinity;
// numberAt reads both back as absent.
ojson optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? ojson(*value) : ojson(nullptr);
}

std::optional<std::string> textAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Takes integers as well as fractions, so 12 reads as 12.0; a null, a missing key or a string such
// as "12" gives nullopt.
std::optional<double> numberAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double number = found->get<double>();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// The value of an enumeration whose name is `text`, through its own name function: the names
// are written in one place only.
template <class Enum, std::size_t N, class Name>
std::optional<Enum> named(const std::optional<std::string>& text, const std::array<Enum, N>& values,
                          Name name) {
    // Lets callers pass textAt's result straight in: a missing key and an unknown name both end as
    // nullopt. The comparison is exact, including case.
    if (!text) return std::nullopt;
    for (Enum value : values) {
        if (name(value) == *text) return value;
    }
    return std::nullopt;
}

// The readers recognise only the values in these lists. named cannot find an enumerator that is
// left out, so reading would drop the pass entries that use it, or the whole figure per watt in
// the case of a basis.
constexpr std::array kRoles{PowerRole::cpuPackage, PowerRole::gpu, PowerRole::platform, PowerRole::battery,
                            PowerRole::component};
constexpr std::array kInterfaces{PowerInterface::powercap, PowerInterface::hwmon, PowerInterface::battery};
constexpr std::array kStatuses{PassEnergyStatus::measured,        PassEnergyStatus::partial,
                               PassEnergyStatus::counterReset,    PassEnergyStatus::tooFewReadings,
                               PassEnergyStatus::needsPermission, PassEnergyStatus::unavailable};
constexpr std::array kBases{PowerBasis::cpuPackageAndGPU, PowerBasis::cpuPackage, PowerBasis::gpu,
                            PowerBasis::platform, PowerBasis::battery};
constexpr std::array kStates{PowerState::present, PowerState::absent, PowerState::needsPermission};

}  // namespace

ojson passEnergyJSON(const std::vector<PassEnergy>& pass) {
    ojson list = ojson::array();
    for (const PassEnergy& source : pass) {
        list.push_back({{"id", source.meter.id},
                        {"name", source.meter.name},
                        {"role", std::string(powerRoleName(source.meter.role))},
                        {"interface", std::string(powerInterfaceName(source.meter.interface))},
                        {"status", std::string(passEnergyStatusName(source.status))},
                        {"joules", optionalNumber(source.joules)},
                        {"meanWatts", optionalNumber(source.meanWatts)},
                        {"seconds", std::isfinite(source.seconds) ? source.seconds : 0.0}});
    }
    return list;
}

std::vector<PassEnergy> passEnergyFromJSON(const json& value) {
    std::vector<PassEnergy> pass;
    if (!value.is_array()) return pass;
    for (const json& entry : value) {
        if (!entry.is_object()) continue;
        const auto role = named(textAt(entry, "role"), kRoles, powerRoleName);
        const auto interface = named(textAt(entry, "interface"), kInterfaces, powerInterfaceName);
        const auto status = named(textAt(entry, "status"), kStatuses, passEnergyStatusName);
        // Only this entry is skipped: of three entries where the second has an unknown status, the
        // first and third are returned, in that order.
        if (!role || !interface || !status) continue;
        PassEnergy source;
        source.meter.id = textAt(entry, "id").value_or("");
        // Falls back on the id, so the id must be read first; an entry with neither key is kept
        // with both empty.
        source.meter.name = textAt(entry, "name").value_or(source.meter.id);
        source.meter.role = *role;
        source.meter.interface = *interface;
        source.status = *status;
        source.joules = numberAt(entry, "joules");
        source.meanWatts = numberAt(entry, "meanWatts");
        // Missing seconds become 0, while missing joules or watts stay absent, so an unknown
        // energy is not mistaken for zero.
        source.seconds = numberAt(entry, "seconds").value_or(0);
        pass.push_back(std::move(source));
    }
    return pass;
}

ojson perWattJSON(const std::optional<ScorePerWatt>& perWatt) {
    if (!perWatt) return nullptr;
    return {{"pointsPerWatt", perWatt->pointsPerWatt},
            {"watts", perWatt->watts},
            {"basis", std::string(powerBasisText(perWatt->basis))}};
}

std::optional<ScorePerWatt> perWattFromJSON(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto points = numberAt(value, "pointsPerWatt");
    const auto watts = numberAt(value, "watts");
    const auto basis = named(textAt(value, "basis"), kBases, powerBasisText);
    // All three members are needed; there is no default for any of them.
    if (!points || !watts || !basis) return std::nullopt;
    return ScorePerWatt{.pointsPerWatt = *points, .watts = *watts, .basis = *basis};
}

std::optional<PowerState> powerStateFromJSON(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return named(std::optional(value.get<std::string>()), kStates, powerStateText);
}

ojson runEnergyJSON(const std::optional<RunEnergy>& energy) {
    if (!energy) return nullptr;
    return {{"joules", energy->joules}, {"basis", energy->basis}};
}

}  // namespace tallyforge
