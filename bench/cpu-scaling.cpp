// Driver of bench/cpu-scaling: the production mix for about `seconds` as "CPU Single-Core" (one
// worker) or "CPU Multi-Core" (every active processor), as the benchmarks run it.
//   cpu-scaling [seconds] single|multi
// Prints key=value lines for the script.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/benchmark_id.h"
#include "platform/processors.h"
#include "workloads/cpu/production_mix.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    const std::string mode = argc > 2 ? argv[2] : "multi";
    if (seconds < 0 || (mode != "single" && mode != "multi")) {
        std::fprintf(stderr, "usage: cpu-scaling [seconds >= 0] single|multi\n");
        return 2;
    }
    const bool single = mode == "single";
    const int workers = single ? 1 : tallyforge::activeProcessorCount();
    const tallyforge::BenchmarkOutcome outcome = tallyforge::BenchmarkRunner::runCPUWorkloadProfile(
        {}, workers, single ? tallyforge::BenchmarkID::cpuInteger : tallyforge::BenchmarkID::cpuFloating,
        single ? "Single-Core" : "Multi-Core", seconds);
    if (outcome.status != tallyforge::OutcomeStatus::ok) {
        std::fprintf(stderr, "cpu-scaling: %s\n", outcome.detail.c_str());
        return 1;
    }
    // The score is the rate times 980 on one worker, 720 on several; it keeps more digits than the text.
    std::printf("workers=%d\nunits=%.4f\nseconds=%.3f\n", workers, outcome.score / (single ? 980.0 : 720.0),
                outcome.duration);
    return 0;
}
