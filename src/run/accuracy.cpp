/*
 * Reduces the repeated passes of one benchmark to a single reported outcome. accuracyOutcome()
 * picks the median pass, measures the spread of all scores against it and puts the spread and its
 * confidence word into the detail text.
 */
#include "run/accuracy.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "model/text_rules.h"

namespace tallyforge {

std::optional<double> passSpreadPercent(std::span<const double> passScores, double score) {
    // Written as !(score > 0) so that a NaN score is refused as well.
    if (passScores.size() < 2 || !(score > 0)) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(passScores.begin(), passScores.end());
    const double spread = (*hi - *lo) / score * 100.0;
    if (!std::isfinite(spread)) return std::nullopt;
    return spread;
}

std::string_view confidenceWord(double spreadPercent) {
    if (spreadPercent <= 2.0) return "High";
    if (spreadPercent <= 5.0) return "Good";
    if (spreadPercent <= 10.0) return "Variable";
    return "Unstable";
}

BenchmarkOutcome accuracyOutcome(const std::vector<BenchmarkOutcome>& passes) {
    assert(!passes.empty());
    // Pointers are sorted rather than outcomes, so `passes` keeps its run order for the score list
    // below.
    std::vector<const BenchmarkOutcome*> sorted;
    sorted.reserve(passes.size());
    for (const auto& pass : passes) sorted.push_back(&pass);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BenchmarkOutcome* a, const BenchmarkOutcome* b) {
        return a->score < b->score;
    });
    // Three passes give index 1, the middle one; four would give index 2, the higher of the two
    // middle scores.
    const BenchmarkOutcome& median = *sorted[passes.size() / 2];

    std::vector<double> passScores;
    passScores.reserve(passes.size());
    std::string scores;
    double duration = 0;
    for (const auto& pass : passes) {
        passScores.push_back(pass.score);
        if (!scores.empty()) scores += ", ";
        scores += scoreText(pass.score);
        duration += pass.duration;
    }
    // One pass or a median of 0 has no spread; the detail has always said 0.0% for them.
    const double spread = passSpreadPercent(passScores, median.score).value_or(0.0);

    BenchmarkOutcome combined = median;
    combined.duration = duration;
    // Scores of 95, 104 and 100 have the median 100 and a spread of (104 - 95) / 100, reported as
    // 9.0% and "Variable".
    combined.detail = median.detail + " Accuracy Mode: median of " + std::to_string(passes.size()) +
                      " passes; pass scores " + scores + " pts; spread " +
                      BenchmarkRunner::format(spread, 1) + "%; confidence " +
                      std::string(confidenceWord(spread)) + ".";
    return combined;
}

BenchmarkOutcome accuracyStoppedOutcome() {
    return BenchmarkOutcome::failed("Accuracy Mode stopped before all passes completed.");
}

}  // namespace tallyforge
