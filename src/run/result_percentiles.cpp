/*
 * Writes latency percentile series to a JSON list and reads them back. The reader is strict about
 * the list's shape, the name, the count and the three figures every series has: the first problem
 * ends the reading with a text that says where it is, and no partial list is returned. The two
 * optional figures are simply absent when they cannot be read.
 */
#include "run/result_percentiles.h"

#include <cmath>

#include "model/text_rules.h"

namespace tallyforge {
namespace {

// The number passes through threeSignificantDigits, so what is read back is that figure and not
// the measured one.
nlohmann::ordered_json figure(double value) {
    if (!std::isfinite(value)) return nullptr;
    return threeSignificantDigits(value);
}

std::optional<double> numberAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

}  // namespace

nlohmann::ordered_json percentilesJSON(const std::vector<PercentileSeries>& series) {
    auto list = nlohmann::ordered_json::array();
    for (const PercentileSeries& one : series) {
        nlohmann::ordered_json entry = {{"name", one.name},
                                        {"count", one.count},
                                        {"p50Ms", figure(one.p50Milliseconds)},
                                        {"p99Ms", figure(one.p99Milliseconds)}};
        // An absent optional figure gets no key at all, unlike a non-finite one, whose key is
        // written with null. numberAt reads both as absent.
        if (one.p999Milliseconds) entry["p999Ms"] = figure(*one.p999Milliseconds);
        entry["longestMs"] = figure(one.longestMilliseconds);
        if (one.onePercentLowFPS) entry["onePercentLowFPS"] = figure(*one.onePercentLowFPS);
        list.push_back(std::move(entry));
    }
    return list;
}

Expected<std::vector<PercentileSeries>, std::string> percentilesFromJSON(const nlohmann::json& value) {
    if (!value.is_array()) return unexpected(std::string("percentiles is not a list"));
    std::vector<PercentileSeries> series;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const nlohmann::json& entry = value[i];
        // Indexes count from 0: a second entry without a count fails with percentiles[1] has no
        // "count".
        const std::string where = "percentiles[" + std::to_string(i) + "]";
        if (!entry.is_object()) return unexpected(std::string(where + " is not an object"));
        PercentileSeries one;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string())
            return unexpected(std::string(where + " has no \"name\""));
        one.name = name->get<std::string>();
        const auto count = entry.find("count");
        // A negative or fractional count, such as -1 or 2.5, is refused with the same text as a
        // missing one.
        if (count == entry.end() || !count->is_number_unsigned())
            return unexpected(std::string(where + " has no \"count\""));
        one.count = count->get<std::uint64_t>();
        // Pairs each required key with the member it fills, so all three share one check and one
        // error text.
        for (const auto& [key, member] : {std::pair{"p50Ms", &PercentileSeries::p50Milliseconds},
                                          std::pair{"p99Ms", &PercentileSeries::p99Milliseconds},
                                          std::pair{"longestMs", &PercentileSeries::longestMilliseconds}}) {
            const auto number = numberAt(entry, key);
            if (!number) return unexpected(std::string(where + " has no \"" + key + "\""));
            one.*member = *number;
        }
        one.p999Milliseconds = numberAt(entry, "p999Ms");
        one.onePercentLowFPS = numberAt(entry, "onePercentLowFPS");
        series.push_back(std::move(one));
    }
    return series;
}

}  // namespace tallyforge
