#pragma once

// The stability test's plan: the selected benchmarks run one pass each, loop after loop, for a
// duration or a number of loops. Like a pass plan it is plain data with a pure record, so the
// store only runs passes and asks it whether another loop follows.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/process_census.h"
#include "run/stability_verdict.h"
#include "run/workload_table.h"

namespace tallyforge {

inline constexpr double defaultStabilityMinutes = 10;
inline constexpr double minimumStabilityMinutes = 1;
inline constexpr double maximumStabilityMinutes = 240;
inline constexpr int maximumStabilityLoops = 10000;

struct StabilityPlan {
    // Exactly one of the two: new loops start while less than `minutes` have passed since the
    // test began (the loop under way finishes), or exactly `loops` loops run.
    std::optional<double> minutes;
    std::optional<int> loops;
    // Measures the process after each loop; null records no soak figures.
    std::function<ProcessCensus()> census;
};

// A plan for `minutes` (clamped to 1..240) or `loops` (at least 1), measuring the process with
// takeProcessCensus.
StabilityPlan stabilityPlanForMinutes(double minutes = defaultStabilityMinutes);
StabilityPlan stabilityPlanForLoops(int loops);

// A failed outcome whose detail is a known-answer mismatch (the machine computed a wrong result or
// read back other data than it wrote), as model/known_answer.h words it: not a fault such as a
// full disk.
bool isComputationError(const BenchmarkOutcome& outcome);

// The workload a stability loop runs for `id`: the table's, run inside a StabilityPassScope of
// `loop`, so the production rows check every unit and name the loop in a mismatch.
Workload stabilityLoopWorkload(const WorkloadTable& table, BenchmarkID id, int loop);

// The same, with the pass's check time measured: before the workload returns, `checks` holds the
// time its checks took beside the pass's wall time, or stays empty when it measured none. The
// pass's thread writes it; read it once the outcome has come back.
using LoopCheckSink = std::shared_ptr<std::optional<LoopCheckCost>>;
Workload stabilityLoopWorkload(const WorkloadTable& table, BenchmarkID id, int loop, LoopCheckSink checks);

// What a loop's pass brings besides its outcome.
struct StabilityPassFigures {
    std::optional<LoopCheckCost> checks;
    std::optional<double> heldPace;  // of an ok pass with a timeline
    // The pass's throttle events from its run conditions (those of a failed pass count too).
    std::optional<std::uint64_t> coreThrottleEvents;
    std::optional<std::uint64_t> packageThrottleEvents;
};

// One benchmark's record in a stability test.
struct StabilityRecord {
    BenchmarkID id{};
    std::vector<StabilityLoop> loops;
    std::vector<BenchmarkOutcome> outcomes;  // one per loop, in loop order
};

// A stability test's way through its loops, without the store.
class StabilityProgress {
public:
    StabilityProgress(StabilityPlan plan, std::vector<BenchmarkID> ids);

    const StabilityPlan& plan() const { return plan_; }
    const std::vector<BenchmarkID>& ids() const { return ids_; }
    // The 1-based number of the loop under way (or the last one, once the test ended).
    int loopNumber() const { return loop_; }
    // Loops whose every pass returned.
    int completedLoops() const { return completed_; }

    // The pass of `id` in the current loop returned; it began `startSeconds` after the test began.
    // Returns true when the test ends here: the pass found a computation error.
    bool passReturned(BenchmarkID id, double startSeconds, const BenchmarkOutcome& outcome,
                      const StabilityPassFigures& figures = {});
    // Every benchmark of the loop has run; `elapsedSeconds` since the test began. Measures the
    // process (when the plan can) and returns whether another loop follows.
    bool loopFinished(double elapsedSeconds);

    // The test ended on a computation error.
    bool computationError() const { return computationError_; }

    const std::vector<StabilityRecord>& records() const { return records_; }
    const StabilityRecord* record(BenchmarkID id) const;

    // The benchmark's outcome for the run: the first computation error; else the ok loop with
    // the median score (index n/2 of the scores sorted, as Accuracy Mode takes it); else the last
    // loop's outcome; nullopt when no pass returned.
    std::optional<BenchmarkOutcome> medianOutcome(BenchmarkID id) const;
    // The 1-based loop medianOutcome comes from.
    std::optional<int> medianLoop(BenchmarkID id) const;

    StabilityVerdict verdict(BenchmarkID id, const StabilityConditions& conditions) const;

    // The test's conditions: the given peaks, and the throttle events of every loop summed
    // (absent where no loop counted any).
    StabilityConditions conditions(std::optional<double> peakCPUCelsius,
                                   std::optional<double> peakGPUCelsius) const;

private:
    StabilityPlan plan_;
    std::vector<BenchmarkID> ids_;
    std::vector<StabilityRecord> records_;
    int loop_ = 1;
    int completed_ = 0;
    bool computationError_ = false;
};

}  // namespace tallyforge
