/*
 * Turns the JSON text of a finished benchmark run into a RunEntry, or into the reason it is turned
 * down. runEntry parses the text, has readWrittenRun pick out the known fields, and checks results
 * and summary before it fills anything but the document. From there a run with its own "run" facts
 * is taken at its word, while one without them gets its times, mode, machine and key derived from
 * the summary and the machine rows. addRunFacts writes such facts into a report. Times on both
 * paths go through parseISOTime and isoMilliseconds, so entries hold them in one form.
 */
#include "history/run_entry.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <set>

#include "history/sha256.h"
#include "model/benchmark_id.h"
#include "run/run_document.h"

namespace tallyforge::history {
namespace {

using json = nlohmann::json;

// Each reason is a sentence without its subject, starting at the verb, so new ones should read the
// same way.
Expected<RunEntry, std::string> refuse(std::string why) {
    return unexpected(std::move(why));
}

// This text is hashed into the machine id of runs without facts: changing a separator or the row
// order would give the same machine a new id.
std::string rowsText(const std::vector<WrittenMachineRow>& machine) {
    std::string text;
    for (const auto& row : machine) text += row.label.value_or("") + "\t" + row.value.value_or("") + "\n";
    return text;
}

std::string cpuRow(const std::vector<WrittenMachineRow>& machine) {
    for (const auto& row : machine) {
        if (row.label == "CPU") return row.value.value_or("");
    }
    return {};
}

bool isFinite(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

// The value has to be a JSON number, since get<double>() throws on a string or a null.
bool isFinite(const std::optional<json>& value) {
    return value && std::isfinite(value->get<double>());
}

}  // namespace

std::string_view programVersion() {
    return TALLYFORGE_VERSION;
}

std::string isoMilliseconds(WallTime when) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Rounds down, also before 1970, so the fraction stays within 0 to 999: -1 ms gives second -1
    // and fraction 999, where plain division would give second 0 and fraction -1.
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
    // The shortest full form, "2024-01-02T03:04:05Z", has 20 characters.
    if (text.size() < 20) return std::nullopt;
    // strptime needs a terminated string, which a string_view does not promise; `end` points into
    // this copy.
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    if (!end) return std::nullopt;
    if (*end == '.') {
        ++end;
        while (*end >= '0' && *end <= '9') {
            // Digits past the third are read but dropped, and missing ones are filled with zeros
            // below: ".1239" gives 123 and ".5" gives 500.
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
    // Only UTC written as a closing 'Z' is taken; an offset such as "+02:00" is refused.
    if (end[0] != 'Z' || end[1] != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    const std::time_t seconds = timegm(&utc);
    return WallTime(std::chrono::seconds(seconds)) + std::chrono::milliseconds(fraction);
}

// Replaces any "run" already in the report. Stability wins when both flags are set, and the mode
// words must stay among those runEntry accepts.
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
    const WrittenRun record = readWrittenRun(root);
    if (!record.results) return refuse("is not a Tallyforge run (no \"results\" list)");
    const auto& results = *record.results;
    std::set<std::string> seen;
    for (const auto& result : results) {
        if (!result.id) return refuse("is not a Tallyforge run (a result names no known benchmark)");
        // insert() reports false for an id already seen, so a benchmark can count only once per
        // run.
        if (!seen.insert(*result.idText).second)
            return refuse("is not a Tallyforge run (it lists " + *result.idText + " twice)");
    }
    if (!record.summary) {
        // A benchmark's card holds one result that has its outcome; a run stopped during its
        // only benchmark holds one without.
        const bool card = results.size() == 1 && results.front().outcome;
        return refuse(card ? "holds one benchmark's result without its run (import the run's JSON or its "
                             "global card)"
                           : "is a stopped run (it has no summary), and stopped runs are not kept");
    }
    const WrittenSummary& summary = *record.summary;
    const std::pair<const char*, const std::optional<json>*> counts[] = {{"completed", &summary.completed},
                                                                         {"skipped", &summary.skipped},
                                                                         {"failed", &summary.failed},
                                                                         {"total", &summary.total}};
    // All four are proved present and finite here, which lets the later loop dereference them
    // unchecked.
    for (const auto& [key, value] : counts) {
        if (!isFinite(*value)) return refuse(std::string("has a summary without its \"") + key + "\"");
    }
    if (!isFinite(summary.score)) return refuse("has a summary without its \"score\"");
    if (!isFinite(summary.duration)) return refuse("has a summary without its \"duration\"");
    for (const auto& [key, value] : counts) {
        const double number = (*value)->get<double>();
        // A count must be whole and fit an int: 3.0 passes, while 2.5, -1 and 2147483648 are
        // refused.
        if (number < 0 || number > std::numeric_limits<int>::max() || std::floor(number) != number) {
            return refuse(std::string("has a summary whose \"") + key + "\" (" + (*value)->dump() +
                          ") is not a count of benchmarks");
        }
    }
    entry.source = std::string(source);
    entry.documentText = std::string(text);

    if (record.run) {
        const WrittenRunFacts& run = *record.run;
        const auto started = parseISOTime(run.startedAt.value_or(""));
        const auto ended = parseISOTime(run.endedAt.value_or(""));
        entry.key = run.id.value_or("");
        entry.mode = run.mode.value_or("");
        // Facts that are present must be complete: a gap refuses the run rather than falling back
        // to the derived values below.
        if (!started || !ended || entry.key.empty() || !run.machine || run.machine->id.value_or("").empty() ||
            (entry.mode != "standard" && entry.mode != "accuracy" && entry.mode != "stability")) {
            return refuse("is not a Tallyforge run (its \"run\" facts are incomplete)");
        }
        // Written anew instead of copied, so "03:04:05Z" is kept as "03:04:05.000Z".
        entry.startedAt = isoMilliseconds(*started);
        entry.endedAt = isoMilliseconds(*ended);
        entry.machine = {*run.machine->id, run.machine->hostname.value_or(""),
                         run.machine->cpuModel.value_or("")};
        if (const auto version = run.version.value_or(""); !version.empty()) entry.version = version;
        return entry;
    }

    // Written before runs were kept: what the summary and the machine rows say.
    const auto ended = parseISOTime(summary.finishedAt.value_or(""));
    if (!ended) return refuse("has a summary without the time it finished");
    const double duration = *summary.duration;
    // The duration is in seconds and rounded to the millisecond: 12.3456 becomes 12346 ms. A
    // negative one counts as zero, so the start never falls after the end.
    const auto started = *ended - std::chrono::milliseconds(
                                      static_cast<long long>(std::llround(std::max(0.0, duration) * 1000)));
    entry.startedAt = isoMilliseconds(started);
    entry.endedAt = isoMilliseconds(*ended);
    // The title can only tell accuracy apart; a run without facts is never entered as "stability".
    entry.mode = summary.title.value_or("").find("Accuracy") != std::string::npos ? "accuracy" : "standard";
    const auto rows = record.machine.value_or(std::vector<WrittenMachineRow>{});
    entry.machine = {"rows-" + sha256Hex(rowsText(rows)).substr(0, 11), "", cpuRow(rows)};
    // json keeps object keys sorted and dump() adds no whitespace, so neither key order nor
    // indentation changes the hash.
    entry.key = "sha256:" + sha256Hex(root.dump());  // the same run, however it was laid out
    return entry;
}

}  // namespace tallyforge::history
