#pragma once

#include <vector>

#include "model/records.h"

namespace tallyforge {

inline constexpr int accuracyPassCount = 3;

// Folds the outcomes of an Accuracy Mode benchmark (all `ok`, at least one) into one: the median
// pass by score (stable, index n/2) with the pass scores, their spread and a confidence word
// appended to its detail, and the summed duration of all passes.
BenchmarkOutcome accuracyOutcome(const std::vector<BenchmarkOutcome>& passes);

// What a benchmark reports when a stop came before all its passes were done.
BenchmarkOutcome accuracyStoppedOutcome();

}  // namespace tallyforge
