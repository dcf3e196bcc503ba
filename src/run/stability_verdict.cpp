/*
 * Judges one benchmark's loops and combines several verdicts into the test's word. judgeStability
 * sets aside a benchmark skipped throughout, cuts the series after the first computation error,
 * then gathers scores, drift, soak figures and extremes from what is left. The word is chosen
 * last, since it rests on those figures. Nothing is kept between calls. combinedStabilityWord then
 * takes the worst word among the benchmarks that were not skipped.
 */
#include "run/stability_verdict.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tallyforge {
namespace {

// Resident memory moves by a few megabytes as the allocator keeps or returns arenas; growth counts
// only past the larger of these, measured on the anonymous part (heap, stacks).
constexpr std::int64_t memoryNoiseBytes = 16LL * 1024 * 1024;
// Relative to the baseline census: at 100 MiB the 16 MiB floor applies, at 400 MiB the limit is 40
// MiB.
constexpr double memoryNoiseShare = 0.10;

constexpr double secondsPer10Minutes = 600.0;

// Fits a least-squares line through the ok loops. Scores 100, 99, 98 at 0, 150, 300 s give
// covariance -300 and variance 45000, a slope of -1/150 per second, so -4 per 10 minutes, or about
// -4.04% of the mean 99.
std::optional<double> driftPercent(std::span<const StabilityLoop> loops) {
    std::vector<const StabilityLoop*> ok;
    for (const StabilityLoop& loop : loops) {
        if (!loop.failure) ok.push_back(&loop);
    }
    if (ok.size() < 2) return std::nullopt;
    const auto n = static_cast<double>(ok.size());
    double meanTime = 0;
    double meanScore = 0;
    for (const StabilityLoop* loop : ok) {
        meanTime += loop->startSeconds / n;
        meanScore += loop->score / n;
    }
    double covariance = 0;
    double variance = 0;
    for (const StabilityLoop* loop : ok) {
        covariance += (loop->startSeconds - meanTime) * (loop->score - meanScore);
        variance += (loop->startSeconds - meanTime) * (loop->startSeconds - meanTime);
    }
    // Loops that all start at the same time have no slope, and a mean of 0 cannot be divided by.
    if (variance <= 0 || meanScore <= 0) return std::nullopt;
    // Relative to the fit's mean, which is the mean score (a least-squares line passes through the
    // means): unlike the first fitted value it does not swing with the line's own slope.
    const double slopePerSecond = covariance / variance;
    return slopePerSecond * secondsPer10Minutes / meanScore * 100.0;
}

std::optional<SoakFigures> soakFigures(std::span<const StabilityLoop> loops) {
    if (loops.empty()) return std::nullopt;
    // One loop without a census drops the soak figures altogether; the dereferences below rely on
    // this.
    if (!std::all_of(loops.begin(), loops.end(), [](const StabilityLoop& l) { return l.census.has_value(); }))
        return std::nullopt;
    SoakFigures soak;
    soak.first = *loops.front().census;
    // With a single loop, first, baseline and last are the same census, so nothing can have grown.
    soak.baseline = loops.size() > 1 ? *loops[1].census : soak.first;
    soak.last = *loops.back().census;
    // Descriptors and threads count as growing if any later loop exceeds the first, even if the
    // last has fallen back. Memory compares only the last loop with the baseline.
    for (const StabilityLoop& loop : loops.subspan(1)) {
        soak.descriptorsGrow =
            soak.descriptorsGrow || loop.census->fileDescriptors > soak.first.fileDescriptors;
        soak.threadsGrow = soak.threadsGrow || loop.census->threads > soak.first.threads;
    }
    const std::int64_t allowed = std::max(
        memoryNoiseBytes, static_cast<std::int64_t>(
                              static_cast<double>(soak.baseline.residentAnonymousBytes) * memoryNoiseShare));
    soak.memoryGrows = soak.last.residentAnonymousBytes - soak.baseline.residentAnonymousBytes > allowed;
    return soak;
}

}  // namespace

std::string_view stabilityWordText(StabilityWord word) {
    switch (word) {
        case StabilityWord::stable:
            return "Stable";
        case StabilityWord::slowsDown:
            return "Stable, but it slows down";
        case StabilityWord::scoreVaries:
            return "Unstable: the score varies";
        case StabilityWord::computationError:
            return "Unstable: computation error";
    }
    // Reached only by a value outside the enumerators; it keeps the function returning a text.
    return "Unstable: the score varies";
}

StabilityVerdict judgeStability(std::span<const StabilityLoop> loops, const StabilityConditions& conditions) {
    StabilityVerdict verdict;
    verdict.conditions = conditions;
    // all_of is true for an empty range, so without the first test a benchmark with no loops would
    // count as skipped. One skipped in only some loops is judged, with those loops as failures.
    if (!loops.empty() &&
        std::all_of(loops.begin(), loops.end(), [](const StabilityLoop& loop) { return loop.skipped; })) {
        verdict.skipped = true;
        verdict.firstFailure = loops.front().failure;
        verdict.firstFailureLoop = 1;
        return verdict;
    }
    const auto firstError = std::find_if(loops.begin(), loops.end(), [](const StabilityLoop& loop) {
        return loop.failure && loop.computationError;
    });
    // The + 1 keeps the failing loop itself: an error at index 2 leaves three loops judged.
    const std::span<const StabilityLoop> judged = loops.first(
        firstError == loops.end() ? loops.size() : static_cast<std::size_t>(firstError - loops.begin()) + 1);
    verdict.loops = static_cast<int>(judged.size());
    if (judged.empty()) {
        verdict.word = StabilityWord::scoreVaries;
        return verdict;
    }

    // Starts from the first loop rather than from 0, which would pin the worst score at 0.
    verdict.worstScore = judged.front().failure ? 0.0 : judged.front().score;
    verdict.bestScore = verdict.worstScore;
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const StabilityLoop& loop = judged[i];
        const double score = loop.failure ? 0.0 : loop.score;
        verdict.worstScore = std::min(verdict.worstScore, score);
        verdict.bestScore = std::max(verdict.bestScore, score);
        if (loop.failure) {
            ++verdict.failedLoops;
            if (!verdict.firstFailure) {
                verdict.firstFailure = *loop.failure;
                verdict.firstFailureLoop = static_cast<int>(i) + 1;
            }
        }
    }
    // A computation error names the loop that ended the test, even after an earlier other failure.
    if (firstError != loops.end()) {
        // The failing loop is the last one judged, so the judged count is also its number.
        verdict.firstFailure = *firstError->failure;
        verdict.firstFailureLoop = verdict.loops;
    }
    // Any failed loop scores 0 and so brings this to 0%, which is below the pass mark.
    verdict.stabilityPercent = verdict.bestScore > 0 ? verdict.worstScore / verdict.bestScore * 100.0 : 0.0;
    verdict.driftPercentPer10Minutes = driftPercent(judged);
    verdict.soak = soakFigures(judged);
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const StabilityLoop& loop = judged[i];
        const int number = static_cast<int>(i) + 1;
        // The strict comparison keeps the earliest loop on a tie, as it does for the check share
        // below.
        if (loop.heldPace && (!verdict.worstHeldPace || *loop.heldPace < *verdict.worstHeldPace)) {
            verdict.worstHeldPace = *loop.heldPace;
            verdict.worstHeldPaceLoop = number;
        }
        // A failed pass ends early, often before its span: its share says nothing of a loop's.
        if (loop.checks && !loop.failure &&
            (!verdict.highestCheckPercent || loop.checks->sharePercent() > *verdict.highestCheckPercent)) {
            verdict.highestCheckPercent = loop.checks->sharePercent();
            verdict.highestCheckLoop = number;
        }
    }

    // The order ranks the causes. Scores 100, 99, 98 over 300 s hold 98%, above 97, but drift by
    // about -4.04%, past -3, so they give slowsDown; a steeper fall to 96 would already be
    // scoreVaries.
    if (firstError != loops.end()) {
        verdict.word = StabilityWord::computationError;
    } else if (verdict.stabilityPercent < stabilityPassPercent) {
        verdict.word = StabilityWord::scoreVaries;
    } else if (verdict.driftPercentPer10Minutes &&
               *verdict.driftPercentPer10Minutes < -slowDownPercentPer10Minutes) {
        verdict.word = StabilityWord::slowsDown;
    } else {
        verdict.word = StabilityWord::stable;
    }
    return verdict;
}

StabilityWord combinedStabilityWord(std::span<const StabilityVerdict> verdicts) {
    StabilityWord word = StabilityWord::stable;
    bool judged = false;
    for (const StabilityVerdict& verdict : verdicts) {
        if (verdict.skipped) continue;
        judged = true;
        // std::max compares the enumerators by their declared order, so StabilityWord must stay
        // sorted from best to worst.
        word = std::max(word, verdict.word);
    }
    // A test whose every benchmark was skipped held nothing.
    if (!judged && !verdicts.empty()) return StabilityWord::scoreVaries;
    return word;
}

}  // namespace tallyforge
