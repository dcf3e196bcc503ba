#include "history/run_entry.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <set>

#include "history/sha256.h"
#include "model/benchmark_id.h"

namespace tallyforge::history {
namespace {

using json = nlohmann::json;

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string textAt(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool isFinite(const json* value) {
    return value && value->is_number() && std::isfinite(value->get<double>());
}

Expected<RunEntry, std::string> refuse(std::string why) {
    return unexpected(std::move(why));
}

std::string rowsText(const json& machine) {
    std::string text;
    if (!machine.is_array()) return text;
    for (const auto& row : machine) {
        text += textAt(row, "label") + "\t" + textAt(row, "value") + "\n";
    }
    return text;
}

std::string cpuRow(const json& machine) {
    if (!machine.is_array()) return {};
    for (const auto& row : machine) {
        if (textAt(row, "label") == "CPU") return textAt(row, "value");
    }
    return {};
}

}  // namespace

std::string_view programVersion() {
    return TALLYFORGE_VERSION;
}

std::string isoMilliseconds(WallTime when) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const auto seconds =
        static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    const auto fraction = static_cast<int>(milliseconds - static_cast<long long>(seconds) * 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", fraction);
    return text;
}

std::optional<WallTime> parseISOTime(std::string_view text) {
    std::tm utc{};
    int fraction = 0;
    int digits = 0;
    if (text.size() < 20) return std::nullopt;
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    if (!end) return std::nullopt;
    if (*end == '.') {
        ++end;
        while (*end >= '0' && *end <= '9') {
            if (digits < 3) {
                fraction = fraction * 10 + (*end - '0');
                ++digits;
            }
            ++end;
        }
        if (digits == 0) return std::nullopt;
        while (digits < 3) {
            fraction *= 10;
            ++digits;
        }
    }
    if (end[0] != 'Z' || end[1] != '\0') return std::nullopt;
    const std::time_t seconds = timegm(&utc);
    return WallTime(std::chrono::seconds(seconds)) + std::chrono::milliseconds(fraction);
}

void addRunFacts(nlohmann::ordered_json& report, const RunFacts& facts) {
    report["run"] = {{"id", facts.runID},
                     {"startedAt", isoMilliseconds(facts.startedAt)},
                     {"endedAt", isoMilliseconds(facts.endedAt)},
                     {"mode", facts.stability  ? "stability"
                              : facts.accuracy ? "accuracy"
                                               : "standard"},
                     {"version", facts.version},
                     {"machine",
                      {{"id", facts.machine.id},
                       {"hostname", facts.machine.hostname},
                       {"cpuModel", facts.machine.cpuModel}}}};
}

Expected<RunEntry, std::string> runEntry(std::string_view text, std::string_view source) {
    RunEntry entry;
    try {
        entry.document = json::parse(text.begin(), text.end());
    } catch (const json::exception&) {
        return refuse("is not valid JSON");
    }
    const json& root = entry.document;
    const json* results = member(root, "results");
    if (!results || !results->is_array()) return refuse("is not a Tallyforge run (no \"results\" list)");
    std::set<std::string> seen;
    for (const auto& result : *results) {
        const std::string id = textAt(result, "id");
        if (!benchmarkIDFromRawValue(id))
            return refuse("is not a Tallyforge run (a result names no known benchmark)");
        if (!seen.insert(id).second) return refuse("is not a Tallyforge run (it lists " + id + " twice)");
    }
    const json* summary = member(root, "summary");
    if (!summary || !summary->is_object()) {
        // A benchmark's card holds one result that has its outcome; a run stopped during its
        // only benchmark holds one without.
        const bool card = results->size() == 1 && member(results->front(), "outcome") &&
                          member(results->front(), "outcome")->is_object();
        return refuse(card ? "holds one benchmark's result without its run (import the run's JSON or its "
                             "global card)"
                           : "is a stopped run (it has no summary), and stopped runs are not kept");
    }
    for (const char* key : {"completed", "skipped", "failed", "total", "score", "duration"}) {
        if (!isFinite(member(*summary, key)))
            return refuse(std::string("has a summary without its \"") + key + "\"");
    }
    for (const char* key : {"completed", "skipped", "failed", "total"}) {
        const double value = member(*summary, key)->get<double>();
        if (value < 0 || value > std::numeric_limits<int>::max() || std::floor(value) != value) {
            return refuse(std::string("has a summary whose \"") + key + "\" (" +
                          member(*summary, key)->dump() + ") is not a count of benchmarks");
        }
    }
    entry.source = std::string(source);
    entry.documentText = std::string(text);

    if (const json* run = member(root, "run"); run && run->is_object()) {
        const auto started = parseISOTime(textAt(*run, "startedAt"));
        const auto ended = parseISOTime(textAt(*run, "endedAt"));
        const json* machine = member(*run, "machine");
        entry.key = textAt(*run, "id");
        entry.mode = textAt(*run, "mode");
        if (!started || !ended || entry.key.empty() || !machine || textAt(*machine, "id").empty() ||
            (entry.mode != "standard" && entry.mode != "accuracy" && entry.mode != "stability")) {
            return refuse("is not a Tallyforge run (its \"run\" facts are incomplete)");
        }
        entry.startedAt = isoMilliseconds(*started);
        entry.endedAt = isoMilliseconds(*ended);
        entry.machine = {textAt(*machine, "id"), textAt(*machine, "hostname"), textAt(*machine, "cpuModel")};
        if (const auto version = textAt(*run, "version"); !version.empty()) entry.version = version;
        return entry;
    }

    // Written before runs were kept: what the summary and the machine rows say.
    const auto ended = parseISOTime(textAt(*summary, "finishedAt"));
    if (!ended) return refuse("has a summary without the time it finished");
    const double duration = member(*summary, "duration")->get<double>();
    const auto started = *ended - std::chrono::milliseconds(
                                      static_cast<long long>(std::llround(std::max(0.0, duration) * 1000)));
    entry.startedAt = isoMilliseconds(started);
    entry.endedAt = isoMilliseconds(*ended);
    entry.mode = textAt(*summary, "title").find("Accuracy") != std::string::npos ? "accuracy" : "standard";
    const json noRows = json::array();
    const json* machine = member(root, "machine");
    const json& rows = machine ? *machine : noRows;
    entry.machine = {"rows-" + sha256Hex(rowsText(rows)).substr(0, 11), "", cpuRow(rows)};
    entry.key = "sha256:" + sha256Hex(root.dump());  // the same run, however it was laid out
    return entry;
}

}  // namespace tallyforge::history
