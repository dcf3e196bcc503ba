#pragma once

// A kept stability test's loops, read from its run's JSON for the History window's plot: one
// point per loop that scored, at the time it started. Pure, so it is checked on documents.

#include <optional>
#include <string_view>
#include <vector>

#include "history/trend_series.h"
#include "model/benchmark_id.h"

namespace tallyforge::app {

struct StabilityLoops {
    std::vector<BenchmarkID> benchmarks;  // the test's, in its order
    BenchmarkID shown = BenchmarkID::cpuInteger;
    // The shown benchmark's scored loops, oldest first; runID holds the loop's number and time
    // the run's start plus the loop's (seconds since the epoch).
    std::vector<history::TrendPoint> points;
    int failedLoops = 0;
};

// The loops of `wanted` in the run `document`, or of the test's first benchmark when it did not
// run `wanted`. Absent when the document is no stability test or cannot be read.
std::optional<StabilityLoops> stabilityLoopsOf(std::string_view document, BenchmarkID wanted);

}  // namespace tallyforge::app
