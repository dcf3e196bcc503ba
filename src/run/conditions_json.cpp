/*
 * Turns the conditions a run and its results were measured under into ordered JSON, and reads them
 * back. On the way out, addConditions completes a report: it puts the run's conditions at the top,
 * then fills in each result from the recorder's record for the benchmark at the same position. On
 * the way back, the readers go through member and the typed helpers, so a value that is missing,
 * null or of another type becomes an empty optional or a default. Writers and readers share only
 * the key names, which have to change on both sides together.
 */
#include "run/conditions_json.h"

#include <cmath>

#include "run/condition_notes.h"
#include "run/result_percentiles.h"
#include "run/timeline_json.h"

namespace tallyforge {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// An empty optional is written as null rather than left out, so the key is there either way; the
// typed readers below turn that null into an empty optional again.
template <class T>
ojson optional(const std::optional<T>& value) {
    return value ? ojson(*value) : ojson(nullptr);
}

ojson sampleJSON(const ConditionsSample& sample) {
    ojson policies = ojson::array();
    for (const auto& policy : sample.cpu.policies) {
        policies.push_back({{"name", policy.name},
                            {"governor", optional(policy.governor)},
                            {"energyPerformancePreference", optional(policy.energyPerformancePreference)}});
    }
    return {{"cpu", {{"policies", policies}, {"boost", optional(sample.cpu.boost)}}},
            {"power",
             {{"acOnline", optional(sample.power.acOnline)},
              {"batteryDischarging", optional(sample.power.batteryDischarging)}}}};
}

// --- Reading ----------------------------------------------------------------------------------

const json* member(const json& object, const char* key) {
    // Lets callers chain lookups on whatever they were given: a "machine" that is null is found,
    // and each lookup inside it then gives nullptr. The pointer goes into `object`, so it holds
    // only while that value lives unchanged.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringAt(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolAt(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<double> numberAt(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    // NaN has to stop here: its comparisons are false, so it would slip past the range checks of
    // integerAt and countAt and reach a cast that is undefined for it.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    const auto number = numberAt(object, key);
    // The limits lie just inside the signed 64-bit range (about 9.22e18), because casting a double
    // beyond it is undefined. A fraction is cut towards zero: 12.7 reads as 12.
    if (!number || *number < -9.0e18 || *number > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::optional<std::uint64_t> countAt(const json& object, const char* key) {
    const auto number = numberAt(object, key);
    // The same guard for the unsigned range, which ends near 1.84e19. A negative count such as -1
    // is absent.
    if (!number || *number < 0 || *number > 1.8e19) return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

ConditionsSample sampleFromJSON(const json* value) {
    ConditionsSample sample;
    if (!value) return sample;
    if (const json* cpu = member(*value, "cpu")) {
        if (const json* policies = member(*cpu, "policies"); policies && policies->is_array()) {
            for (const auto& policy : *policies) {
                // Entries that are not objects are dropped, while an object without a name stays
                // with an empty one, so its governor is not lost.
                if (!policy.is_object()) continue;
                sample.cpu.policies.push_back({stringAt(policy, "name").value_or(""),
                                               stringAt(policy, "governor"),
                                               stringAt(policy, "energyPerformancePreference")});
            }
        }
        sample.cpu.boost = boolAt(*cpu, "boost");
    }
    if (const json* power = member(*value, "power")) {
        sample.power = {boolAt(*power, "acOnline"), boolAt(*power, "batteryDischarging")};
    }
    return sample;
}

}  // namespace

ojson runConditionsJSON(const RunConditions& run) {
    const auto& m = run.machine;
    const auto& s = run.storage;
    return {{"machine",
             {{"virtualised", optional(m.virtualised)},
              {"hypervisor", optional(m.hypervisor)},
              {"kernelRelease", optional(m.kernelRelease)},
              {"memoryAvailableBytes", optional(m.memoryAvailableBytes)},
              {"swapUsedBytes", optional(m.swapUsedBytes)},
              {"loadAverage1", optional(m.loadAverage1)}}},
            {"start", sampleJSON(run.start)},
            {"end", run.end ? sampleJSON(*run.end) : ojson(nullptr)},
            {"storage",
             {{"directory", s.directory},
              {"filesystemType", optional(s.filesystemType)},
              {"blockDevice", optional(s.blockDevice)},
              {"model", optional(s.model)},
              {"rotational", optional(s.rotational)}}}};
}

ojson resultConditionsJSON(const ResultConditions& r) {
    ojson frequency = nullptr;
    if (r.frequency) frequency = {{"low", r.frequency->lowMHz}, {"high", r.frequency->highMHz}};
    ojson conditions = {{"start", sampleJSON(r.start)},
                        {"end", sampleJSON(r.end)},
                        {"frequencyMHz", frequency},
                        {"coreThrottleEvents", optional(r.coreThrottleEvents)},
                        {"packageThrottleEvents", optional(r.packageThrottleEvents)},
                        {"stealPercent", optional(r.stealPercent)},
                        {"otherLoadPercent", optional(r.otherLoadPercent)},
                        {"testFileCachedPercent", optional(r.testFileCachedPercent)}};
    // Only where there were any, so a run alone reads as runs always did.
    if (!r.otherRuns.empty()) conditions["otherTallyforgeRuns"] = r.otherRuns;
    return conditions;
}

ojson passesJSON(const std::vector<PassRecord>& passes) {
    ojson list = ojson::array();
    for (const auto& pass : passes) {
        list.push_back({{"status", std::string(rawValue(pass.status))},
                        {"score", pass.score},
                        {"primaryValue", pass.primaryValue},
                        {"primaryUnit", pass.primaryUnit},
                        {"testFileCachedPercent", optional(pass.testFileCachedPercent)}});
    }
    return list;
}

void addConditions(ojson& report, const RunConditionsRecorder& recorder,
                   const std::vector<BenchmarkID>& ids) {
    // Comes before the reference to "results" is taken: an ordered_json object keeps its members
    // in a vector, so adding a key can move the others and leave earlier references dangling.
    if (!report.contains("conditions")) report["conditions"] = runConditionsJSON(recorder.run());
    auto& results = report["results"];
    // Results and ids are matched by position alone, so `ids` has to be in the order of the
    // report's results. The shorter of the two ends the loop: with 5 ids and 3 results, the last
    // two ids are passed over.
    for (std::size_t i = 0; i < ids.size() && i < results.size(); ++i) {
        const ResultRecord* record = recorder.result(ids[i]);
        auto& result = results[i];
        // This one key decides for the whole result: where it exists, passes, notes, timeline and
        // percentiles are not touched either, so a second call leaves filled results alone.
        if (result.contains("conditions")) continue;
        result["conditions"] = record ? resultConditionsJSON(record->conditions) : ojson(nullptr);
        result["passes"] = passesJSON(record ? record->passes : std::vector<PassRecord>{});
        ojson notes = ojson::array();
        if (record) {
            for (auto& note : conditionNotes(ids[i], *record, recorder.run())) notes.push_back(note);
        }
        result["notes"] = notes;
        result["timeline"] = record && record->timeline ? timelineJSON(*record->timeline) : ojson(nullptr);
        // Left out altogether when there are none, unlike the timeline, which is then null.
        if (record && !record->percentiles.empty())
            result["percentiles"] = percentilesJSON(record->percentiles);
    }
}

std::string notesText(const RunConditionsRecorder& recorder, const BenchmarkRows& rows,
                      const std::vector<BenchmarkID>& ids) {
    std::string text;
    for (BenchmarkID id : ids) {
        const auto row = rows.find(id);
        const ResultRecord* record = recorder.result(id);
        // A record alone is not enough: the benchmark also needs a row with an outcome, or its
        // notes are left out.
        if (!record || row == rows.end() || !row->second.outcome) continue;
        for (const auto& note : conditionNotes(id, *record, recorder.run())) {
            text += noteLine(id, note) + "\n";
        }
    }
    return text.empty() ? text : "Notes:\n" + text;
}

RunConditions runConditionsFromJSON(const json& value) {
    RunConditions run;
    if (const json* m = member(value, "machine")) {
        // Filled by position, not by name, so the order has to match the struct's. The hypervisor
        // and the kernel release, both texts, could be swapped without a compile error.
        run.machine = {boolAt(*m, "virtualised"),      stringAt(*m, "hypervisor"),
                       stringAt(*m, "kernelRelease"),  integerAt(*m, "memoryAvailableBytes"),
                       integerAt(*m, "swapUsedBytes"), numberAt(*m, "loadAverage1")};
    }
    run.start = sampleFromJSON(member(value, "start"));
    // Without the is_object check, the null written for a run that has no end sample would come
    // back as an end sample with nothing in it.
    if (const json* end = member(value, "end"); end && end->is_object()) run.end = sampleFromJSON(end);
    if (const json* s = member(value, "storage")) {
        run.storage = {stringAt(*s, "directory").value_or(""), stringAt(*s, "filesystemType"),
                       stringAt(*s, "blockDevice"), stringAt(*s, "model"), boolAt(*s, "rotational")};
    }
    return run;
}

ResultConditions resultConditionsFromJSON(const json& value) {
    ResultConditions r;
    r.start = sampleFromJSON(member(value, "start"));
    r.end = sampleFromJSON(member(value, "end"));
    if (const json* frequency = member(value, "frequencyMHz")) {
        const auto low = numberAt(*frequency, "low");
        const auto high = numberAt(*frequency, "high");
        // Half a range is no range: with only "low" given, `frequency` stays empty.
        if (low && high) r.frequency = FrequencyRange{*low, *high};
    }
    r.coreThrottleEvents = countAt(value, "coreThrottleEvents");
    r.packageThrottleEvents = countAt(value, "packageThrottleEvents");
    r.stealPercent = numberAt(value, "stealPercent");
    r.otherLoadPercent = numberAt(value, "otherLoadPercent");
    r.testFileCachedPercent = numberAt(value, "testFileCachedPercent");
    if (const json* others = member(value, "otherTallyforgeRuns"); others && others->is_array()) {
        for (const json& other : *others)
            if (other.is_string()) r.otherRuns.push_back(other.get<std::string>());
    }
    return r;
}

}  // namespace tallyforge
