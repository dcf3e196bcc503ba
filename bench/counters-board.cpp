// Driver of bench/counters-board: "CPU Multi-Core" or "CPU Single-Core" for about `seconds`, run
// as the store runs a pass: under the pass's observations, so that a build whose timed loops
// write a counters board writes it here too. Where the build has a board, a sampler thread also
// reads it every 250 ms while the pass runs, as a timeline would.
//   counters-board [seconds] single|multi [bare]
// "bare" runs outside any pass's observations, so this tree's loops write no board and no
// sampler runs: the same binary without the board, apart from code layout.
// Prints key=value lines for the script: the score, and the work per CPU-second the process spent
// (score x seconds / CPU seconds), which other load on a shared machine blurs far less than the
// score. The same source builds against an older tree.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/benchmark_id.h"
#include "platform/processors.h"
#include "run/pass_observations.h"
#include "workloads/cpu/production_mix.h"

#if __has_include("platform/counters_board.h")
#include "platform/counters_board.h"
#include "platform/thread_priority.h"
#define TALLYFORGE_HAS_COUNTERS_BOARD 1
#endif

namespace {

double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tallyforge;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    const std::string mode = argc > 2 ? argv[2] : "multi";
    if (!(seconds > 0) || (mode != "single" && mode != "multi")) {
        std::fprintf(stderr, "usage: counters-board [seconds > 0] single|multi\n");
        return 2;
    }
    const bool single = mode == "single";
    const bool bare = argc > 3 && std::string(argv[3]) == "bare";
    const int workers = single ? 1 : activeProcessorCount();
    PassObservations observations;
#ifdef TALLYFORGE_HAS_COUNTERS_BOARD
    long samples = 0;
    std::jthread sampler;
    if (!bare) {
        sampler = std::jthread([board = observations.counters, &samples](const std::stop_token& stop) {
            lowerCurrentThreadPriority(10);
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                if (board->totals().units > 0) ++samples;
            }
        });
    }
#endif
    BenchmarkOutcome outcome;
    const double cpuBefore = processCPUSeconds();
    {
        const PassObservationScope scope(bare ? nullptr : &observations);
        outcome = BenchmarkRunner::runCPUWorkloadProfile(
            {}, workers, single ? BenchmarkID::cpuInteger : BenchmarkID::cpuFloating,
            single ? "Single-Core" : "Multi-Core", seconds);
    }
    const double cpu = processCPUSeconds() - cpuBefore;
#ifdef TALLYFORGE_HAS_COUNTERS_BOARD
    if (sampler.joinable()) {
        sampler.request_stop();
        sampler.join();
    }
    const CountersTotals totals = observations.counters->totals();
    std::printf("board_units=%lld\nboard_samples=%ld\n", static_cast<long long>(totals.units), samples);
#endif
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "counters-board: %s\n", outcome.detail.c_str());
        return 1;
    }
    std::printf("score=%.4f\nseconds=%.3f\nper_cpu_second=%.4f\n", outcome.score, outcome.duration,
                outcome.score * outcome.duration / cpu);
    return 0;
}
