#pragma once

// A benchmark's stability verdict in words and figures, for the runner's report and the app.

#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "run/stability_verdict.h"

namespace tallyforge {

// "CPU Multi-Core: Stable", then one line per figure that is known:
// "Stability 99.2% (worst 1234.5, best 1244.0 pts over 10 loops)", "Drift -0.4% per 10 min",
// "Held pace: 0.97 at worst (loop 4)", "Checks: 1.2% of a pass at most (loop 3)",
// "Peak temperature: CPU 78.0 °C, GPU 61.0 °C" (or "...: no sensor answered"),
// "Throttle events: core 0, package 3" (or "...: not counted on this machine"),
// "Process: steady (6 descriptors, 4 threads, resident 52.3 MB)" or what grew,
// "First failure, loop 3: <its text>".
std::vector<std::string> stabilityVerdictLines(BenchmarkID id, const StabilityVerdict& verdict);

}  // namespace tallyforge
