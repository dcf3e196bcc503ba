#pragma once

// Is the change between two runs real? For every benchmark in both, the two scores, the change
// and a verdict from Welch's t-test over the passes, and the same of its energy and its points
// per watt where both runs measured power; then the conditions that differ between the
// runs and could explain a change. Values and the table's texts only: printing them is the
// caller's (the runner's `compare`, the app's History window).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "run/condition_thresholds.h"
#include "run/run_document.h"

namespace tallyforge {

// withinNoise: the change is not significant, or not larger than the passes' spread.
enum class Verdict { faster, slower, withinNoise, onePass };
// The runner's words: "faster", "slower", "within the noise",
// "not comparable: one pass each; run with --accuracy".
std::string_view verdictText(Verdict verdict);
// The same words for the desktop app, where Accuracy Mode is a switch:
// "not comparable: one pass each; switch on Accuracy Mode".
std::string_view verdictTextInApp(Verdict verdict);

struct Side {
    double score = 0;
    std::vector<double> passes;
    std::optional<double> spreadPercent;  // passSpreadPercent(passes, score): none for one pass
};

// One of a benchmark's power figures in both runs, judged on the same rules as its score: each
// side's figure is the median of its passes' (the passes give the spread).
struct FigureComparison {
    Side before;
    Side after;
    double changePercent = 0;
    std::optional<double> pValue;
    Verdict verdict = Verdict::onePass;  // faster: the figure grew
};

struct BenchmarkComparison {
    BenchmarkID id = BenchmarkID::cpuInteger;
    Side before;
    Side after;
    double changePercent = 0;      // (after - before) / before
    std::optional<double> pValue;  // with enough passes on both sides
    Verdict verdict = Verdict::onePass;
    // Where both runs measured them: the energy of the sources the figure per watt divides by,
    // and that figure.
    std::optional<FigureComparison> energy;
    std::optional<FigureComparison> perWatt;
};

// A power figure's verdict in words: "more energy" / "less energy", "more points per watt" /
// "fewer points per watt", and for the rest the words of the scores (verdictText).
std::string_view energyVerdictText(Verdict verdict);
std::string_view perWattVerdictText(Verdict verdict);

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

// One benchmark of a comparison as a table shows it: "CPU Single-Core", "1482.6 pts",
// "1500.1 pts", "+1.2%", "0.4% / 0.6%" (the spreads; "-" for a side without one, "-" alone when
// neither has one), "0.012" or "<0.001" or "-", and the runner's verdict text.
struct ComparisonRow {
    std::string benchmark;
    std::string before;
    std::string after;
    std::string change;
    std::string spread;
    std::string pValue;
    std::string verdict;
};
std::vector<ComparisonRow> comparisonRows(const Comparison& comparison);
// The same for the benchmarks with power figures on both sides: "412.0 J", "37.07 pts/W".
std::vector<ComparisonRow> energyRows(const Comparison& comparison);
std::vector<ComparisonRow> perWattRows(const Comparison& comparison);

}  // namespace tallyforge
