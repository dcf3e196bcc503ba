/*
 * Writes and reads the energy members of a run's JSON, where each reader ends in either a value or
 * a one-line error. The readers of objects check the shape first, then hand the object to a
 * Members, read its members with fallback values and ask once at the end whether a read failed; if
 * one did, the error is returned and the half-filled value dropped. Enumerators go through
 * fromWord, which searches a fixed list by the same words the writers use.
 */
#include "run/energy_json.h"

#include <array>
#include <cmath>
#include <string_view>

namespace tallyforge {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// JSON has no NaN or infinity, so a figure that is not finite is written as null and reads back as
// absent.
nlohmann::ordered_json optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string inQuotes(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// The enumerator whose word is `text`, each word from the function that writes it.
template <typename Enum, std::size_t N, typename Words>
std::optional<Enum> fromWord(const std::array<Enum, N>& values, Words words, std::string_view text) {
    // Asking the writer's own function for each word keeps both directions in step without a
    // second table of words.
    for (Enum value : values) {
        if (words(value) == text) return value;
    }
    return std::nullopt;
}

// An enumerator missing from its list would still be written but not be recognised when read, so a
// new one has to be added here as well.
constexpr std::array kStates{PowerState::present, PowerState::absent, PowerState::needsPermission};
constexpr std::array kBases{PowerBasis::cpuPackageAndGPU, PowerBasis::cpuPackage, PowerBasis::gpu,
                            PowerBasis::platform, PowerBasis::battery};
constexpr std::array kRoles{PowerRole::cpuPackage, PowerRole::gpu, PowerRole::platform, PowerRole::battery,
                            PowerRole::component};
constexpr std::array kInterfaces{PowerInterface::powercap, PowerInterface::hwmon, PowerInterface::battery};
constexpr std::array kStatuses{PassEnergyStatus::measured,        PassEnergyStatus::partial,
                               PassEnergyStatus::counterReset,    PassEnergyStatus::tooFewReadings,
                               PassEnergyStatus::needsPermission, PassEnergyStatus::unavailable};

// Reads the members of one object, keeping the first problem with the place it was found.
class Members {
public:
    // Keeps a reference, not a copy, so the JSON value has to outlive this reader. Callers check
    // beforehand that it is an object, which lets them report a wrong shape in words of their own.
    Members(const json& object, std::string where) : object_(object), where_(std::move(where)) {}

    std::optional<std::string> text(const char* key) {
        const auto found = object_.find(key);
        if (found == object_.end() || !found->is_string()) {
            fail("has no " + inQuotes(key) + " text");
            return std::nullopt;
        }
        return found->get<std::string>();
    }
    std::optional<double> number(const char* key) {
        const auto found = object_.find(key);
        if (found == object_.end() || !found->is_number()) {
            fail("has no " + inQuotes(key) + " number");
            return std::nullopt;
        }
        return found->get<double>();
    }
    // A number, or null / absent for a figure the source does not have.
    std::optional<double> numberOrNull(const char* key) {
        // A missing key and null both give none without an error; only a value of some other type,
        // such as a text, is a failure.
        const auto found = object_.find(key);
        if (found == object_.end() || found->is_null()) return std::nullopt;
        if (!found->is_number()) {
            fail(inQuotes(key) + " is neither a number nor null");
            return std::nullopt;
        }
        return found->get<double>();
    }
    template <typename Enum, std::size_t N, typename Words>
    std::optional<Enum> word(const char* key, const std::array<Enum, N>& values, Words words) {
        // A member that is missing or not a text has already been reported by `text`, so this
        // returns without a message of its own. A text outside the list is reported together with
        // the word that was found.
        const auto given = text(key);
        if (!given) return std::nullopt;
        const auto value = fromWord(values, words, *given);
        if (!value) fail("has an unknown " + inQuotes(key) + " (" + inQuotes(*given) + ")");
        return value;
    }
    void fail(const std::string& what) {
        // Only the first problem is kept. If the per-watt object lacks its watts, the line reads:
        // "perWatt" has no "watts" number.
        if (!error_) error_ = where_ + " " + what;
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    const json& object_;
    std::string where_;
    std::optional<std::string> error_;
};

}  // namespace

std::optional<PowerState> powerStateFromText(std::string_view text) {
    return fromWord(kStates, powerStateText, text);
}
std::optional<PowerBasis> powerBasisFromText(std::string_view text) {
    return fromWord(kBases, powerBasisText, text);
}
std::optional<PowerRole> powerRoleFromName(std::string_view text) {
    return fromWord(kRoles, powerRoleName, text);
}
std::optional<PowerInterface> powerInterfaceFromName(std::string_view text) {
    return fromWord(kInterfaces, powerInterfaceName, text);
}
std::optional<PassEnergyStatus> passEnergyStatusFromName(std::string_view text) {
    return fromWord(kStatuses, passEnergyStatusName, text);
}

// Null is an error here, unlike for the figure per watt and the run's energy, where it stands for
// none.
Expected<PowerState, std::string> powerStateFromJSON(const json& value) {
    if (!value.is_string()) return unexpected(std::string("\"power\" is not a text"));
    const auto state = fromWord(kStates, powerStateText, value.get<std::string>());
    if (!state)
        return unexpected("\"power\" is not a power state (" + inQuotes(value.get<std::string>()) + ")");
    return *state;
}

Expected<std::optional<ScorePerWatt>, std::string> scorePerWattFromJSON(const json& value) {
    // A success that holds none, which callers can tell apart from an error.
    if (value.is_null()) return std::optional<ScorePerWatt>();
    if (!value.is_object()) return unexpected(std::string("\"perWatt\" is neither an object nor null"));
    Members members(value, "\"perWatt\"");
    ScorePerWatt figure;
    // The fallbacks only keep the reads going: when one is used, `members` holds an error, and the
    // figure is not returned.
    figure.pointsPerWatt = members.number("pointsPerWatt").value_or(0);
    figure.watts = members.number("watts").value_or(0);
    figure.basis = members.word("basis", kBases, powerBasisText).value_or(PowerBasis::cpuPackageAndGPU);
    if (members.error()) return unexpected(*members.error());
    return std::optional<ScorePerWatt>(figure);
}

Expected<std::vector<PassEnergy>, std::string> passEnergyFromJSON(const json& value) {
    if (!value.is_array()) return unexpected(std::string("\"energy\" is not a list"));
    std::vector<PassEnergy> sources;
    sources.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string where = "energy[" + std::to_string(i) + "]";
        if (!value[i].is_object()) return unexpected(where + " is not an object");
        Members members(value[i], where);
        PassEnergy& source = sources.emplace_back();
        source.meter.id = members.text("id").value_or("");
        source.meter.name = members.text("name").value_or("");
        source.meter.role = members.word("role", kRoles, powerRoleName).value_or(PowerRole::component);
        source.meter.interface =
            members.word("interface", kInterfaces, powerInterfaceName).value_or(PowerInterface::powercap);
        source.status =
            members.word("status", kStatuses, passEnergyStatusName).value_or(PassEnergyStatus::unavailable);
        // These two may be absent, so they stay optional; the seconds have to be a number.
        source.joules = members.numberOrNull("joules");
        source.meanWatts = members.numberOrNull("meanWatts");
        source.seconds = members.number("seconds").value_or(0);
        // One bad source rejects the whole list, including the sources read before it, so a caller
        // does not get part of a pass.
        if (members.error()) return unexpected(*members.error());
    }
    return sources;
}

Expected<std::optional<RunEnergy>, std::string> runEnergyFromJSON(const json& value) {
    if (value.is_null()) return std::optional<RunEnergy>();
    if (!value.is_object()) return unexpected(std::string("\"energy\" is neither an object nor null"));
    Members members(value, "\"energy\"");
    RunEnergy energy;
    energy.joules = members.number("joules").value_or(0);
    // Free text, not looked up in kBases, so any wording is kept as it was written.
    energy.basis = members.text("basis").value_or("");
    if (members.error()) return unexpected(*members.error());
    return std::optional<RunEnergy>(energy);
}

ojson passEnergyJSON(const std::vector<PassEnergy>& pass) {
    ojson list = ojson::array();
    for (const PassEnergy& source : pass) {
        // Seconds that are not finite become 0 instead of null, because passEnergyFromJSON demands
        // a number there and would reject the whole pass. For joules and mean watts it accepts
        // null.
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

ojson perWattJSON(const std::optional<ScorePerWatt>& perWatt) {
    if (!perWatt) return nullptr;
    return {{"pointsPerWatt", perWatt->pointsPerWatt},
            {"watts", perWatt->watts},
            {"basis", std::string(powerBasisText(perWatt->basis))}};
}

ojson runEnergyJSON(const std::optional<RunEnergy>& energy) {
    if (!energy) return nullptr;
    return {{"joules", energy->joules}, {"basis", energy->basis}};
}

}  // namespace tallyforge
