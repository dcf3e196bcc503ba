// Driver of bench/tile-scaling: CPU Tile Render for about `seconds` on `threads` threads (every
// active processor when absent; 1 is the single-worker run); with `both`, on those threads and
// then on one, in one process.
//   tile-scaling [seconds] [threads] [both]
// Prints key=value lines for the script.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/processors.h"
#include "workloads/cpu/cine_tile.h"

namespace {

using tallyforge::BenchmarkOutcome;
using tallyforge::BenchmarkRunner::CineTileSettings;

struct Measurement {
    double mpix = 0;
    long long frames = 0;
    double seconds = 0;
};

Measurement measure(double seconds, int threads) {
    CineTileSettings settings;
    settings.targetSeconds = seconds;
    settings.threads = threads;
    const BenchmarkOutcome outcome = tallyforge::BenchmarkRunner::runCineTile({}, settings);
    // The score is the rate times 2650; it keeps more digits than the two-decimal text.
    return {outcome.score / 2650.0, std::stoll(outcome.secondary->value), outcome.duration};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : tallyforge::activeProcessorCount();
    if (seconds < 0 || threads < 1) {
        std::fprintf(stderr, "usage: tile-scaling [seconds >= 0] [threads >= 1]\n");
        return 2;
    }
    const Measurement all = measure(seconds, threads);
    std::printf("threads=%d\nmpix=%.4f\nframes=%lld\nseconds=%.3f\n", threads, all.mpix, all.frames,
                all.seconds);
    if (argc > 3 && std::string(argv[3]) == "both") {
        const Measurement one = measure(seconds, 1);
        std::printf("single_mpix=%.4f\nsingle_frames=%lld\nsingle_seconds=%.3f\nscaling=%.4f\n", one.mpix,
                    one.frames, one.seconds, all.mpix / one.mpix);
    }
    return 0;
}
