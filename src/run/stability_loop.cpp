/*
 * Carries a stability test from its plan to its verdicts. A workload from stabilityLoopWorkload
 * runs inside a StabilityPassScope, and its outcome goes to passReturned, which appends one loop
 * to that benchmark's record. Once the loop's benchmarks have run, loopFinished adds the census
 * and decides whether to go on. The median, conditions and verdict queries only read the records.
 * A computation error sets a flag that stops further recording and further loops.
 */
#include "run/stability_loop.h"

#include "run/stability_pass_scope.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace tallyforge {

StabilityPlan stabilityPlanForMinutes(double minutes) {
    // Written as a negated >= because a comparison with NaN is false. So 0.5 and NaN both become
    // 1, and 500 is cut to 240 below.
    if (!(minutes >= minimumStabilityMinutes)) minutes = minimumStabilityMinutes;  // NaN too
    return StabilityPlan{.minutes = std::min(minutes, maximumStabilityMinutes),
                         .loops = std::nullopt,
                         .census = takeProcessCensus};
}

StabilityPlan stabilityPlanForLoops(int loops) {
    return StabilityPlan{.minutes = std::nullopt,
                         .loops = std::clamp(loops, 1, maximumStabilityLoops),
                         .census = takeProcessCensus};
}

bool isComputationError(const BenchmarkOutcome& outcome) {
    if (outcome.status != OutcomeStatus::failed) return false;
    // The two endings mismatchText gives a known-answer difference.
    const std::string_view detail = outcome.detail;
    // Matches on the wording of the detail, so a change to those texts must be made here too, or a
    // wrong result would count as an ordinary failure and the test would run on.
    return detail.find(": computation error") != std::string_view::npos ||
           (detail.find(": the data read back") != std::string_view::npos &&
            detail.find(" differs from what was written") != std::string_view::npos);
}

Workload stabilityLoopWorkload(const WorkloadTable& table, BenchmarkID id, int loop) {
    return [workload = table[id], loop](std::stop_token stop) {
        // The scope is thread-local, so it is opened inside the returned function, on the thread
        // that runs the pass, and lasts until the workload has returned.
        const StabilityPassScope scope(loop);
        return workload(std::move(stop));
    };
}

Workload stabilityLoopWorkload(const WorkloadTable& table, BenchmarkID id, int loop, LoopCheckSink checks) {
    return [workload = table[id], loop, checks = std::move(checks)](std::stop_token stop) {
        CheckCost cost;
        const auto start = std::chrono::steady_clock::now();
        // Declared outside the block so that it outlives the scope; the scope is closed before
        // cost is read.
        BenchmarkOutcome outcome;
        {
            const StabilityPassScope scope(loop, &cost);
            outcome = workload(std::move(stop));
        }
        const double passSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A null sink is allowed, and a pass that measured no checks leaves the sink untouched.
        if (checks && cost.measured()) {
            *checks = LoopCheckCost{.checkSeconds = cost.wallSeconds(), .passSeconds = passSeconds};
        }
        return outcome;
    };
}

StabilityProgress::StabilityProgress(StabilityPlan plan, std::vector<BenchmarkID> ids)
    : plan_(std::move(plan)), ids_(std::move(ids)) {
    // loopFinished dereferences minutes whenever loops is absent, so one of the two must be set
    // from here on.
    if (!plan_.minutes && !plan_.loops) plan_.minutes = defaultStabilityMinutes;
    for (BenchmarkID id : ids_) {
        // An id listed twice gets a single record, since lookups by id only find the first.
        if (!record(id)) records_.push_back(StabilityRecord{.id = id, .loops = {}, .outcomes = {}});
    }
}

const StabilityRecord* StabilityProgress::record(BenchmarkID id) const {
    const auto found =
        std::find_if(records_.begin(), records_.end(), [id](const StabilityRecord& r) { return r.id == id; });
    return found == records_.end() ? nullptr : &*found;
}

bool StabilityProgress::passReturned(BenchmarkID id, double startSeconds, const BenchmarkOutcome& outcome,
                                     const StabilityPassFigures& figures) {
    auto found =
        std::find_if(records_.begin(), records_.end(), [id](const StabilityRecord& r) { return r.id == id; });
    // Passes for an unknown id are ignored, and so are those that return after a computation
    // error: the record ends with the pass that ended the test.
    if (found == records_.end() || computationError_) return computationError_;
    StabilityLoop loop;
    loop.startSeconds = startSeconds;
    loop.checks = figures.checks;
    loop.coreThrottleEvents = figures.coreThrottleEvents;
    loop.packageThrottleEvents = figures.packageThrottleEvents;
    if (outcome.status == OutcomeStatus::ok) {
        loop.score = outcome.score;
        loop.heldPace = figures.heldPace;
    } else {
        // The presence of failure is what marks a loop as failed, so it is set even when the
        // outcome gives no detail.
        loop.failure = outcome.detail.empty() ? std::string("failed") : outcome.detail;
        loop.computationError = isComputationError(outcome);
        loop.skipped = outcome.status == OutcomeStatus::skipped;
    }
    computationError_ = loop.computationError;
    found->loops.push_back(std::move(loop));
    found->outcomes.push_back(outcome);
    return computationError_;
}

StabilityConditions StabilityProgress::conditions(std::optional<double> peakCPUCelsius,
                                                  std::optional<double> peakGPUCelsius) const {
    StabilityConditions conditions{peakCPUCelsius, peakGPUCelsius, std::nullopt, std::nullopt};
    const auto add = [](std::optional<std::uint64_t>& total, std::optional<std::uint64_t> more) {
        // The total stays absent until some loop has a count, so "0 events" and "not counted"
        // remain distinct.
        if (more) total = total.value_or(0) + *more;
    };
    for (const StabilityRecord& record : records_) {
        for (const StabilityLoop& loop : record.loops) {
            add(conditions.coreThrottleEvents, loop.coreThrottleEvents);
            add(conditions.packageThrottleEvents, loop.packageThrottleEvents);
        }
    }
    return conditions;
}

bool StabilityProgress::loopFinished(double elapsedSeconds) {
    if (plan_.census) {
        const ProcessCensus census = plan_.census();
        for (auto& record : records_) {
            // Only records with a pass in this loop get the census. If loop 3 ends early on a
            // computation error, a benchmark still at two loops keeps the census taken after its
            // second.
            if (static_cast<int>(record.loops.size()) == loop_) record.loops.back().census = census;
        }
    }
    completed_ = loop_;
    if (computationError_) return false;
    // A loop count wins over minutes if both are set. With 10 minutes, another loop starts at 599
    // s elapsed but not at 600 s.
    const bool another = plan_.loops ? completed_ < *plan_.loops : elapsedSeconds < *plan_.minutes * 60.0;
    // Advances only if another loop follows, so loopNumber stays on the last loop after the end.
    if (another) loop_ += 1;
    return another;
}

std::optional<int> StabilityProgress::medianLoop(BenchmarkID id) const {
    const StabilityRecord* found = record(id);
    if (!found || found->outcomes.empty()) return std::nullopt;
    const auto& outcomes = found->outcomes;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (isComputationError(outcomes[i])) return static_cast<int>(i) + 1;
    }
    std::vector<std::size_t> ok;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].status == OutcomeStatus::ok) ok.push_back(i);
    }
    // With no ok loop, the last one stands for the benchmark; the size is already its 1-based
    // number.
    if (ok.empty()) return static_cast<int>(outcomes.size());
    // Stable, so equal scores keep loop order.
    std::stable_sort(ok.begin(), ok.end(),
                     [&](std::size_t a, std::size_t b) { return outcomes[a].score < outcomes[b].score; });
    // An even count takes the upper middle: scores 10, 30, 20, 40 sort to loops 1, 3, 2, 4, and
    // index 2 gives loop 2 with score 30.
    return static_cast<int>(ok[ok.size() / 2]) + 1;
}

std::optional<BenchmarkOutcome> StabilityProgress::medianOutcome(BenchmarkID id) const {
    const auto loop = medianLoop(id);
    if (!loop) return std::nullopt;
    // record cannot be null here, because medianLoop found a loop in it; the loop number is turned
    // back into an index.
    return record(id)->outcomes[static_cast<std::size_t>(*loop - 1)];
}

StabilityVerdict StabilityProgress::verdict(BenchmarkID id, const StabilityConditions& conditions) const {
    const StabilityRecord* found = record(id);
    // An unknown id is judged as a benchmark with no loops, which comes out as "the score varies".
    if (!found) return judgeStability({}, conditions);
    return judgeStability(found->loops, conditions);
}

}  // namespace tallyforge
