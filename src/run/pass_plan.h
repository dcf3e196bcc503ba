#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge {

// How one benchmark's passes are run and folded into its one outcome: the store runs the passes,
// the plan says how many and what they add up to. A plan is plain data with a pure summary, so a
// new way of running passes is a new plan, not new branches in the store.
struct PassPlan {
    // Passes to run; at least 1.
    int passes = 1;
    // Logged as "<title>: <heading>" before the first pass; empty logs nothing. With more than one
    // pass each pass is also announced as "<title>: pass i/n".
    std::string heading;
    // Folds the outcomes of all passes (every one ok, `passes` of them) into the benchmark's
    // outcome. Called only when all passes succeeded; null takes the last pass as it is.
    std::function<BenchmarkOutcome(const std::vector<BenchmarkOutcome>&)> summary;
};

// One pass whose outcome is the benchmark's.
PassPlan singlePassPlan();
// Accuracy Mode: `passes` passes folded by accuracyOutcome (the median with its spread).
PassPlan accuracyPlan(int passes);

// The log line before the first pass, if the plan has one.
std::optional<std::string> planHeadingLine(const PassPlan& plan, BenchmarkID id);
// The log line before pass `number` (1-based), if the plan announces its passes.
std::optional<std::string> passLine(const PassPlan& plan, BenchmarkID id, int number);

// A benchmark's way through its plan, without the store: it takes each pass's outcome and says
// whether another pass follows or what the benchmark's outcome is. A pass that is not ok ends the
// benchmark with that pass's own outcome; the remaining passes are not run.
class PassProgress {
public:
    explicit PassProgress(PassPlan plan);

    const PassPlan& plan() const { return plan_; }
    // The 1-based number of the pass to run next (or the one in flight).
    int passNumber() const { return static_cast<int>(outcomes_.size()) + 1; }

    // The outcome of the pass in flight; nullopt: run pass passNumber() next.
    std::optional<BenchmarkOutcome> passReturned(BenchmarkOutcome outcome);

private:
    PassPlan plan_;
    std::vector<BenchmarkOutcome> outcomes_;
};

}  // namespace tallyforge
