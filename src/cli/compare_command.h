#pragma once

// `tallyforge-cli compare BEFORE AFTER`: is the change between two runs real? For every
// benchmark in both, the two scores, the change and a verdict from Welch's t-test over the
// passes; then the conditions that differ between the runs and could explain a change.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_document.h"
#include "platform/expected.h"
#include "run/condition_thresholds.h"

namespace tallyforge::cli {

struct CompareOptions {
    std::string before;
    std::string after;
    bool json = false;
    std::optional<double> failOnSlower;  // percent
    std::optional<std::string> history;  // --history, for runs named by number, last or previous
};

// `text` as one line: control characters (which would break one-line messages) become '?'.
std::string printable(const std::string& text);

// The arguments after "compare"; the error is one line.
Expected<CompareOptions, std::string> parseCompareArguments(const std::vector<std::string>& arguments);

enum class Verdict { faster, slower, noChange, onePass };
// "faster", "slower", "no change", "one pass: not a verdict (run with --accuracy)".
std::string_view verdictText(Verdict verdict);

struct Side {
    double score = 0;
    std::vector<double> passes;
    double spreadPercent = 0;  // (highest - lowest pass) / score, 0 for a score of 0
};

struct BenchmarkComparison {
    BenchmarkID id = BenchmarkID::cpuInteger;
    Side before;
    Side after;
    double changePercent = 0;      // (after - before) / before
    std::optional<double> pValue;  // with enough passes on both sides
    Verdict verdict = Verdict::onePass;
};

struct NotCompared {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::string reason;  // "failed in AFTER"
};

struct ConditionDifference {
    std::string name;  // "governor", "power source", "contention", ...
    std::string text;  // "performance -> powersave"
};

struct Comparison {
    std::vector<BenchmarkComparison> benchmarks;  // in BEFORE's order
    std::vector<NotCompared> notCompared;
    std::vector<BenchmarkID> onlyInBefore;
    std::vector<BenchmarkID> onlyInAfter;
    std::vector<ConditionDifference> differences;
};

// The verdict on two sides' pass scores (`before.passes`, `after.passes`) and their change.
Verdict verdictFor(const Side& before, const Side& after, double changePercent, std::optional<double>& pValue,
                   const ConditionThresholds& limits = kConditionThresholds);

Comparison compareRuns(const RunDocument& before, const RunDocument& after,
                       const ConditionThresholds& limits = kConditionThresholds);

std::string comparisonText(const Comparison& comparison, const std::string& beforeName,
                           const std::string& afterName);
nlohmann::ordered_json comparisonJSON(const Comparison& comparison, const std::string& beforeName,
                                      const std::string& afterName);

// The whole command: 0, 1 when --fail-on-slower finds a benchmark slower by more than its
// percentage, 2 with one line on `err` for bad arguments or input.
int runCompare(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tallyforge::cli
