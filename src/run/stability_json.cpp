/*
 * Turns a stability test's progress and verdicts into JSON inside an existing run report.
 * stabilityVerdicts judges the records first; addStability takes that list, pairs it with the
 * records by index and writes plan, loops and verdicts under one key. It then walks the report's
 * results and puts each benchmark's loops in as its passes. The report is changed in place, so its
 * results must already be there, or only the stability part is added.
 */
#include "run/stability_json.h"

#include <string>

namespace tallyforge {
namespace {

using ojson = nlohmann::ordered_json;

template <typename T>
ojson optional(const std::optional<T>& value) {
    // Both arms are built as JSON so they share a type. An absent value becomes null under its
    // key, which keeps "not measured" apart from a measured 0.
    return value ? ojson(*value) : ojson(nullptr);
}

ojson censusJSON(const ProcessCensus& census) {
    return {{"descriptors", census.fileDescriptors},
            {"threads", census.threads},
            {"residentBytes", census.residentBytes},
            {"residentAnonymousBytes", census.residentAnonymousBytes}};
}

ojson checksJSON(const LoopCheckCost& checks) {
    return {{"checkSeconds", checks.checkSeconds},
            {"passSeconds", checks.passSeconds},
            {"sharePercent", checks.sharePercent()}};
}

ojson loopsJSON(const StabilityRecord& record) {
    ojson loops = ojson::array();
    // loops and outcomes run in parallel: passReturned appends to both together, so index i is the
    // same pass in each. An edit that pushes to one alone would make this read the wrong status or
    // run past the end.
    for (std::size_t i = 0; i < record.loops.size(); ++i) {
        const StabilityLoop& loop = record.loops[i];
        loops.push_back({{"loop", i + 1},
                         {"startSeconds", loop.startSeconds},
                         {"status", std::string(rawValue(record.outcomes[i].status))},
                         {"score", loop.score},
                         {"failure", optional(loop.failure)},
                         {"computationError", loop.computationError},
                         {"census", loop.census ? censusJSON(*loop.census) : ojson(nullptr)},
                         {"heldPace", optional(loop.heldPace)},
                         {"checks", loop.checks ? checksJSON(*loop.checks) : ojson(nullptr)}});
    }
    return loops;
}

ojson passesJSON(const StabilityRecord& record) {
    ojson passes = ojson::array();
    for (const BenchmarkOutcome& outcome : record.outcomes) {
        // The score here is the outcome's own, whereas loopsJSON writes the loop's score, which
        // stays 0 for a failed pass.
        passes.push_back({{"status", std::string(rawValue(outcome.status))},
                          {"score", outcome.score},
                          {"primaryValue", outcome.primary.value},
                          {"primaryUnit", outcome.primary.unit},
                          {"testFileCachedPercent", nullptr}});
    }
    return passes;
}

ojson verdictJSON(BenchmarkID id, const StabilityVerdict& verdict, const StabilityProgress& progress) {
    // Stays null unless the verdict has soak figures, that is, unless every judged loop carried a
    // census.
    ojson soak = nullptr;
    if (verdict.soak) {
        soak = {
            {"steady", verdict.soak->steady()},         {"descriptorsGrow", verdict.soak->descriptorsGrow},
            {"threadsGrow", verdict.soak->threadsGrow}, {"memoryGrows", verdict.soak->memoryGrows},
            {"first", censusJSON(verdict.soak->first)}, {"last", censusJSON(verdict.soak->last)}};
    }
    const StabilityConditions& c = verdict.conditions;
    return {
        {"id", std::string(rawValue(id))},
        {"verdict", verdict.skipped ? std::string("skipped") : std::string(stabilityWordText(verdict.word))},
        {"judgedLoops", verdict.loops},
        {"failedLoops", verdict.failedLoops},
        {"stabilityPercent", verdict.stabilityPercent},
        {"worstScore", verdict.worstScore},
        {"bestScore", verdict.bestScore},
        {"driftPercentPer10Minutes", optional(verdict.driftPercentPer10Minutes)},
        {"medianLoop", optional(progress.medianLoop(id))},
        {"firstFailure", optional(verdict.firstFailure)},
        {"firstFailureLoop", optional(verdict.firstFailureLoop)},
        {"peakCPUCelsius", optional(c.peakCPUCelsius)},
        {"peakGPUCelsius", optional(c.peakGPUCelsius)},
        {"coreThrottleEvents", optional(c.coreThrottleEvents)},
        {"packageThrottleEvents", optional(c.packageThrottleEvents)},
        {"soak", soak},
        {"worstHeldPace", optional(verdict.worstHeldPace)},
        {"worstHeldPaceLoop", optional(verdict.worstHeldPaceLoop)},
        {"highestCheckPercent", optional(verdict.highestCheckPercent)},
        {"highestCheckLoop", optional(verdict.highestCheckLoop)},
        {"loops", progress.record(id) ? loopsJSON(*progress.record(id)) : ojson::array()}};
}

}  // namespace

std::vector<StabilityVerdict> stabilityVerdicts(const StabilityProgress& progress,
                                                const StabilityConditions& conditions) {
    std::vector<StabilityVerdict> verdicts;
    // Goes by records rather than by the plan's ids, since addStability matches verdicts to
    // records by position.
    for (const StabilityRecord& record : progress.records())
        verdicts.push_back(progress.verdict(record.id, conditions));
    return verdicts;
}

void addStability(ojson& report, const StabilityProgress& progress,
                  const std::vector<StabilityVerdict>& verdicts) {
    // Starts as an empty object so that only the limits that are set appear; StabilityProgress
    // fills in minutes when neither was given, so one is present.
    ojson plan = ojson::object();
    if (progress.plan().loops) plan["loops"] = *progress.plan().loops;
    if (progress.plan().minutes) plan["minutes"] = *progress.plan().minutes;
    ojson benchmarks = ojson::array();
    // Stops at the shorter list, so a verdict list of another length leaves benchmarks out instead
    // of reading past the end.
    for (std::size_t i = 0; i < progress.records().size() && i < verdicts.size(); ++i) {
        benchmarks.push_back(verdictJSON(progress.records()[i].id, verdicts[i], progress));
    }
    report["stability"] = {{"plan", plan},
                           {"loops", progress.completedLoops()},
                           {"verdict", std::string(stabilityWordText(combinedStabilityWord(verdicts)))},
                           {"benchmarks", benchmarks}};
    // Tested before indexing because the non-const operator[] would insert a null "results" into a
    // report that lacks one.
    if (!report.contains("results") || !report["results"].is_array()) return;
    for (auto& result : report["results"]) {
        // Entries without a string id are left as they are; get<std::string> would throw on
        // another type.
        if (!result.is_object() || !result.contains("id") || !result["id"].is_string()) continue;
        const auto id = benchmarkIDFromRawValue(result["id"].get<std::string>());
        const StabilityRecord* record = id ? progress.record(*id) : nullptr;
        // Replaces whatever passes the result held. A benchmark that is not part of the test keeps
        // its own.
        if (record) result["passes"] = passesJSON(*record);
    }
}

}  // namespace tallyforge
