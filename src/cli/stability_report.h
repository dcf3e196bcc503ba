#pragma once

// What the runner prints and keeps of a stability test: a line per loop as it returns, the
// conditions gathered over the loops, and at the end the verdicts.

#include <map>
#include <string>
#include <vector>

#include "run/stability_loop.h"
#include "run/stability_verdict.h"

namespace tallyforge::cli {

class StabilityTally {
public:
    // Lines for the passes recorded since the last call, in the order they returned:
    // "Loop 2, CPU Single-Core: 1234.56 pts (started at 45.0 s; checks 1.2% of 15.3 s)" (the
    // share of the pass its known-answer checks took, where the workload measures it) or
    // "Loop 2, Memory Stream: failed: <its text>".
    std::vector<std::string> newLoops(const StabilityProgress& progress);

private:
    std::map<BenchmarkID, std::size_t> printed_;
};

// Each benchmark's verdict lines, then "Stability Test: <the test's word> after N loops".
std::string stabilityReportText(const StabilityProgress& progress,
                                const std::vector<StabilityVerdict>& verdicts);

// 0 for "Stable" and "Stable, but it slows down", 1 (kFailed) for either unstable word.
int stabilityExitStatus(StabilityWord word);

}  // namespace tallyforge::cli
