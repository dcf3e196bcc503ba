/*
 * Condenses repeated passes of one benchmark into a single outcome: pointers to the passes are
 * ranked by score, the middle pass is copied as the base, and figures gathered over the whole set
 * go into its duration and detail.
 */
#include "run/accuracy.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "model/text_rules.h"

namespace tallyforge {
namespace {

const char* confidenceWord(double spread) {
    if (spread <= 2.0) return "High";
    if (spread <= 5.0) return "Good";
    if (spread <= 10.0) return "Variable";
    return "Unstable";
}

}  // namespace

BenchmarkOutcome accuracyOutcome(const std::vector<BenchmarkOutcome>& passes) {
    assert(!passes.empty());
    std::vector<const BenchmarkOutcome*> sorted;
    sorted.reserve(passes.size());
    for (const auto& pass : passes) sorted.push_back(&pass);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BenchmarkOutcome* a, const BenchmarkOutcome* b) {
        return a->score < b->score;
    });
    // With three passes this is index 1; an even count takes the upper of the two middle ones.
    const BenchmarkOutcome& median = *sorted[passes.size() / 2];

    double lo = passes.front().score;
    double hi = passes.front().score;
    std::string scores;
    double duration = 0;
    for (const auto& pass : passes) {
        lo = std::min(lo, pass.score);
        hi = std::max(hi, pass.score);
        if (!scores.empty()) scores += ", ";
        scores += scoreText(pass.score);
        duration += pass.duration;
    }
    // Scores 98, 100 and 104 give (104 - 98) / 100 * 100 = 6.0, which reads Variable; a median of
    // zero or less gives 0 instead of dividing by it.
    const double spread = median.score > 0 ? (hi - lo) / median.score * 100.0 : 0.0;

    BenchmarkOutcome combined = median;
    combined.duration = duration;
    combined.detail = median.detail + " Accuracy Mode: median of " + std::to_string(passes.size()) +
                      " passes; pass scores " + scores + " pts; spread " +
                      BenchmarkRunner::format(spread, 1) + "%; confidence " + confidenceWord(spread) + ".";
    return combined;
}

BenchmarkOutcome accuracyStoppedOutcome() {
    return BenchmarkOutcome::failed("Accuracy Mode stopped before all passes completed.");
}

}  // namespace tallyforge
