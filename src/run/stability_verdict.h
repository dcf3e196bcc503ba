#pragma once

// The verdict of a stability test: a pure function of one benchmark's loops and the conditions
// they ran in, so every rule is tested on fed-in series.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/process_census.h"

namespace tallyforge {

// The time a loop's known-answer checks took (model/check_cost.h: the time alone plus the
// members' mean) beside the wall time of its whole pass.
struct LoopCheckCost {
    double checkSeconds = 0;
    double passSeconds = 0;
    // checkSeconds over passSeconds, in percent; 0 for a pass of no time.
    double sharePercent() const { return passSeconds > 0 ? checkSeconds / passSeconds * 100.0 : 0.0; }
    friend bool operator==(const LoopCheckCost&, const LoopCheckCost&) = default;
};

// One loop (one pass) of a benchmark in a stability test.
struct StabilityLoop {
    double startSeconds = 0;  // since the test began, on a monotonic clock
    double score = 0;         // of an ok loop; a failed loop counts as 0
    // Absent for an ok loop; the outcome's failure text otherwise.
    std::optional<std::string> failure;
    // The failure is a known-answer mismatch (the machine computed a wrong result), not a fault
    // such as a full disk.
    bool computationError = false;
    // The machine cannot run the benchmark (no OpenCL device, say): the failure text says why.
    bool skipped = false;
    std::optional<ProcessCensus> census;  // the process after the loop
    // What the known-answer checks took of the pass (absent where the workload does not measure
    // them), and the pass's held pace from its timeline (absent without one or for a failed pass).
    std::optional<LoopCheckCost> checks;
    std::optional<double> heldPace;
    // The pass's throttle events, as the run conditions counted them; absent where not counted.
    std::optional<std::uint64_t> coreThrottleEvents;
    std::optional<std::uint64_t> packageThrottleEvents;
};

// What the run conditions recorded over the test; absent where no sensor or counter answered.
struct StabilityConditions {
    std::optional<double> peakCPUCelsius;
    std::optional<double> peakGPUCelsius;
    std::optional<std::uint64_t> coreThrottleEvents;
    std::optional<std::uint64_t> packageThrottleEvents;
};

// Ordered from best to worst, so the test's word is the worst of its benchmarks'.
enum class StabilityWord { stable, slowsDown, scoreVaries, computationError };

// "Stable", "Stable, but it slows down", "Unstable: the score varies", "Unstable: computation error".
std::string_view stabilityWordText(StabilityWord word);

// How the process held over the loops: descriptors and threads must not grow, nor resident memory
// beyond the allocator's noise.
struct SoakFigures {
    ProcessCensus first;     // after the first loop
    ProcessCensus baseline;  // after the second loop (the first still grows caches and pools)
    ProcessCensus last;
    bool descriptorsGrow = false;
    bool threadsGrow = false;
    bool memoryGrows = false;
    bool steady() const { return !descriptorsGrow && !threadsGrow && !memoryGrows; }
};

struct StabilityVerdict {
    StabilityWord word = StabilityWord::stable;
    // Every loop was skipped: nothing was judged, firstFailure says why, and the test's word
    // leaves the benchmark out.
    bool skipped = false;
    int loops = 0;        // judged: those up to and including the first computation error
    int failedLoops = 0;  // of them
    double worstScore = 0;
    double bestScore = 0;
    // worst / best in percent; 0 when no loop scored.
    double stabilityPercent = 0;
    // Slope of the least-squares line through the ok loops' scores over their start times, in
    // percent of the line's mean per 10 minutes; absent with fewer than two ok loops at distinct times.
    std::optional<double> driftPercentPer10Minutes;
    StabilityConditions conditions;
    std::optional<SoakFigures> soak;  // when every judged loop carried a census
    // The lowest held-pace ratio of the judged loops and its loop (from 1): how far the worst loop
    // fell from its first third to its last (run/held_pace.h).
    std::optional<double> worstHeldPace;
    std::optional<int> worstHeldPaceLoop;
    // The largest share of an ok loop's pass the checks took, in percent, and its loop.
    std::optional<double> highestCheckPercent;
    std::optional<int> highestCheckLoop;
    // The first failure and its loop (from 1): a computation error ends the test at once.
    std::optional<std::string> firstFailure;
    std::optional<int> firstFailureLoop;
};

inline constexpr double stabilityPassPercent = 97.0;        // worst loop / best loop at or above this passes
inline constexpr double slowDownPercentPer10Minutes = 3.0;  // a fall faster than this slows down

// Judges one benchmark's loops, in loop order. Loops after the first computation error are not
// judged (the test ends there). No loop at all is "Unstable: the score varies": nothing held. A
// benchmark skipped in every loop is not judged.
StabilityVerdict judgeStability(std::span<const StabilityLoop> loops, const StabilityConditions& conditions);

// The test's word: the worst of its judged benchmarks' words; "Stable" for none, and "Unstable:
// the score varies" when every benchmark was skipped (nothing held).
StabilityWord combinedStabilityWord(std::span<const StabilityVerdict> verdicts);

}  // namespace tallyforge
