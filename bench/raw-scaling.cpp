// Driver of bench/raw-scaling: RAW CPU Decode for about `seconds` on `threads` threads (every
// active processor when absent), as the benchmark runs it.
//   raw-scaling [seconds] [threads]
// Prints key=value lines for the script.
#include <cstdio>
#include <cstdlib>

#include "platform/processors.h"
#include "workloads/cpu/raw_cpu_decode.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 18.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : tallyforge::activeProcessorCount();
    if (seconds < 0 || threads < 1) {
        std::fprintf(stderr, "usage: raw-scaling [seconds >= 0] [threads >= 1]\n");
        return 2;
    }
    tallyforge::BenchmarkRunner::RawCPUDecodeSettings settings;
    settings.targetSeconds = seconds;
    settings.threads = threads;
    const tallyforge::BenchmarkOutcome outcome = tallyforge::BenchmarkRunner::runRawCPUDecode({}, settings);
    if (outcome.status != tallyforge::OutcomeStatus::ok) {
        std::fprintf(stderr, "raw-scaling: %s\n", outcome.detail.c_str());
        return 1;
    }
    // The score is the rate times 1050; it keeps more digits than the two-decimal text.
    std::printf("threads=%d\nfps=%.4f\nseconds=%.3f\n", threads, outcome.score / 1050.0, outcome.duration);
    return 0;
}
