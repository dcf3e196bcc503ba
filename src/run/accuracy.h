#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace tallyforge {

inline constexpr int accuracyPassCount = 3;

// The spread of a benchmark's pass scores, in percent: (highest - lowest) / `score`, its score
// being the one the run reports (the median pass in Accuracy Mode). None where there is no
// spread to speak of: fewer than two passes, a score that is not above 0, or a spread too large
// to be a number.
std::optional<double> passSpreadPercent(std::span<const double> passScores, double score);

// The confidence word a spread earns: "High" up to 2 %, "Good" up to 5 %, "Variable" up to
// 10 %, else "Unstable" (each bound inclusive, on the unrounded spread).
std::string_view confidenceWord(double spreadPercent);

// Folds the outcomes of an Accuracy Mode benchmark (all `ok`, at least one) into one: the median
// pass by score (stable, index n/2) with the pass scores, their spread and a confidence word
// appended to its detail, and the summed duration of all passes.
BenchmarkOutcome accuracyOutcome(const std::vector<BenchmarkOutcome>& passes);

// What a benchmark reports when a stop came before all its passes were done.
BenchmarkOutcome accuracyStoppedOutcome();

}  // namespace tallyforge
