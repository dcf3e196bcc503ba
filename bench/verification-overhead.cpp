// Driver of bench/verification-overhead: standard runs of every CPU and storage benchmark with
// their known-answer check (the storage tests' read-back) against the same runs without it,
// alternating the two in one process (the order swapped every round), `rounds` rounds (argument
// 1, default 3) of `seconds` each (argument 2, default 4), the storage tests on files of `MiB`
// (argument 3, default 256). The check lies outside the timed span, so the score ratio (with /
// without, the median of the rounds' paired ratios, with their range: the machine's noise) should
// sit at 1; the wall time each check adds to a pass is printed beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <vector>

#include "bench_median.h"
#include "checked_passes.h"
#include "model/answer_checking.h"
#include "model/records.h"
#include "platform/processors.h"

namespace {

using namespace tallyforge;
using namespace tallyforge::BenchmarkRunner;

struct Sample {
    double score = 0;
    double wall = 0;
};

Sample pass(const CheckedPass& row, double seconds, bool checked) {
    WorkCheck check;
    check.skipForBench = !checked;
    const auto start = std::chrono::steady_clock::now();
    const BenchmarkOutcome outcome = row.run(seconds, check);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "verification-overhead: %s: %s\n", row.name, outcome.detail.c_str());
        std::exit(1);
    }
    return {outcome.score, wall};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double seconds = argc > 2 ? std::max(0.5, std::atof(argv[2])) : 4.0;
    const std::int64_t fileBytes = (argc > 3 ? std::max(16, std::atoi(argv[3])) : 256) * (1LL << 20);
    const int workers = activeProcessorCount();
    std::printf("processors: %d, rounds: %d, seconds per pass: %.1f, storage files: %lld MiB\n", workers,
                rounds, seconds, static_cast<long long>(fileBytes >> 20));

    const std::vector<CheckedPass> rows = checkedPasses(workers, fileBytes);

    double worst = 1e9;
    for (const CheckedPass& row : rows) {
        std::vector<double> ratios, addedWall;
        for (int round = 0; round < rounds; ++round) {
            Sample checked, unchecked;
            if (round % 2 == 0) {
                checked = pass(row, seconds, true);
                unchecked = pass(row, seconds, false);
            } else {
                unchecked = pass(row, seconds, false);
                checked = pass(row, seconds, true);
            }
            ratios.push_back(checked.score / unchecked.score);
            addedWall.push_back(checked.wall - unchecked.wall);
        }
        const double ratio = median(ratios);
        worst = std::min(worst, ratio);
        std::printf("%-16s ratio %.4fx (rounds %.4f .. %.4f)  check adds %7.1f ms per pass\n", row.name,
                    ratio, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), median(addedWall) * 1e3);
        std::fflush(stdout);
    }
    std::printf("worst ratio: %.4fx (goal >= 0.995x)\n", worst);
    return 0;
}
