/*
 * Converts a Timeline to its columnar JSON object and back. Writing turns the list of samples into
 * one array per channel, and reading spreads those arrays over the samples again, matched by index
 * with "t". Both directions go through the same Channel table, so a channel added there is written
 * and read alike. Rounding happens only on writing; reading takes the numbers as they stand and
 * stops at the first error.
 */
#include "run/timeline_json.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "model/text_rules.h"

namespace tallyforge {
namespace {

enum class Rounding { milliseconds, threeDigits, whole, tenth };

// For example, 1.23456 s is kept as 1.235 (1234.56 rounds to 1235), and 61.26 degrees as 61.3.
double rounded(double value, Rounding rounding) {
    switch (rounding) {
        case Rounding::milliseconds:
            return std::round(value * 1000.0) / 1000.0;
        case Rounding::whole:
            return std::round(value);
        case Rounding::tenth:
            return std::round(value * 10.0) / 10.0;
        case Rounding::threeDigits:
            return threeSignificantDigits(value);
    }
    return value;
}

// A whole number is written without a fraction ("1520", not "1520.0"): most of a timeline's
// characters are its numbers.
nlohmann::ordered_json number(double value, Rounding rounding) {
    // JSON has no form for infinity or NaN; in a channel the null reads back as an absent value.
    if (!std::isfinite(value)) return nullptr;
    const double kept = rounded(value, rounding);
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast to a
    // 64-bit integer cannot overflow.
    if (std::fabs(kept) < 9.0e15 && kept == std::trunc(kept)) return static_cast<std::int64_t>(kept);
    return kept;
}

// Ties a JSON key to a field of TimelineSample through a member pointer, so one function can write
// any channel and one can read any.
struct Channel {
    const char* key;
    std::optional<double> TimelineSample::*member;
    Rounding rounding;
};

// In the order they are written, after "t", "rate" and "unit".
constexpr std::array kChannels{
    Channel{"clockMean", &TimelineSample::clockMeanMHz, Rounding::whole},
    Channel{"clockMin", &TimelineSample::clockMinMHz, Rounding::whole},
    Channel{"clockMax", &TimelineSample::clockMaxMHz, Rounding::whole},
    Channel{"cpuC", &TimelineSample::cpuCelsius, Rounding::tenth},
    Channel{"gpuC", &TimelineSample::gpuCelsius, Rounding::tenth},
    Channel{"watts", &TimelineSample::watts, Rounding::threeDigits},
    Channel{"busy", &TimelineSample::busyPercent, Rounding::tenth},
    Channel{"steal", &TimelineSample::stealPercent, Rounding::tenth},
};
// Kept out of kChannels because "unit" is written between the rate and the other channels.
constexpr Channel kRate{"rate", &TimelineSample::rate, Rounding::threeDigits};

void writeChannel(nlohmann::ordered_json& object, const Timeline& timeline, const Channel& channel) {
    bool present = false;
    auto values = nlohmann::ordered_json::array();
    for (const TimelineSample& sample : timeline.samples) {
        const std::optional<double>& value = sample.*channel.member;
        present = present || value.has_value();
        // An absent value still takes a place as null, otherwise every later value would move to
        // an earlier time.
        values.push_back(value ? number(*value, channel.rounding) : nlohmann::ordered_json(nullptr));
    }
    if (present) object[channel.key] = std::move(values);
}

std::string quoted(std::string_view key) {
    std::string text;
    text.reserve(key.size() + 2);
    text += '"';
    text += key;
    text += '"';
    return text;
}

// Returns the error text, so nullopt means success. A missing key is a success too: the samples
// simply keep that channel absent.
std::optional<std::string> readChannel(const nlohmann::json& value, const Channel& channel,
                                       Timeline& timeline) {
    const auto found = value.find(channel.key);
    if (found == value.end()) return std::nullopt;
    if (!found->is_array()) return quoted(channel.key) + " is not a list";
    // The loop below indexes the samples by position in this list, so the lengths must agree
    // before it starts.
    if (found->size() != timeline.samples.size()) {
        return quoted(channel.key) + " has " + std::to_string(found->size()) + " values for " +
               std::to_string(timeline.samples.size()) + " times";
    }
    for (std::size_t i = 0; i < found->size(); ++i) {
        const nlohmann::json& item = (*found)[i];
        if (item.is_null()) continue;
        if (!item.is_number()) return quoted(channel.key) + " holds something other than a number or null";
        timeline.samples[i].*channel.member = item.get<double>();
    }
    return std::nullopt;
}

}  // namespace

nlohmann::ordered_json timelineJSON(const Timeline& timeline) {
    // The ordered object keeps keys in the order they are inserted, so the statements below set
    // the order in the output.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    auto times = nlohmann::ordered_json::array();
    for (const TimelineSample& sample : timeline.samples)
        times.push_back(number(sample.seconds, Rounding::milliseconds));
    object["t"] = std::move(times);
    writeChannel(object, timeline, kRate);
    object["unit"] = timeline.unit;
    for (const Channel& channel : kChannels) writeChannel(object, timeline, channel);
    return object;
}

Expected<Timeline, std::string> timelineFromJSON(const nlohmann::json& value) {
    if (!value.is_object()) return unexpected(std::string("the timeline is not an object"));
    // "t" decides how many samples exist, so it is read before any channel; an empty list gives a
    // timeline without samples.
    const auto times = value.find("t");
    if (times == value.end() || !times->is_array())
        return unexpected(std::string("the timeline has no \"t\" list"));
    Timeline timeline;
    const auto unit = value.find("unit");
    // A missing unit is accepted and stays an empty text; only a unit of another type is an error.
    if (unit != value.end()) {
        if (!unit->is_string()) return unexpected(std::string("\"unit\" is not a text"));
        timeline.unit = unit->get<std::string>();
    }
    timeline.samples.reserve(times->size());
    for (const nlohmann::json& time : *times) {
        if (!time.is_number()) return unexpected(std::string("\"t\" holds something other than a number"));
        timeline.samples.emplace_back().seconds = time.get<double>();
    }
    // Runs once all samples exist, since readChannel fills them in place and never adds one. On an
    // error the partly filled timeline is dropped.
    if (auto error = readChannel(value, kRate, timeline)) return unexpected(std::move(*error));
    for (const Channel& channel : kChannels) {
        if (auto error = readChannel(value, channel, timeline)) return unexpected(std::move(*error));
    }
    return timeline;
}

}  // namespace tallyforge
