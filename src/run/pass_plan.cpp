/*
 * Describes how many passes a benchmark takes and how they become one outcome. PassProgress is
 * handed each pass's outcome in turn and answers with nothing until the result is settled.
 */
#include "run/pass_plan.h"

#include <algorithm>
#include <utility>

#include "run/accuracy.h"

namespace tallyforge {

PassPlan singlePassPlan() {
    return PassPlan{};
}

PassPlan accuracyPlan(int passes) {
    return PassPlan{.passes = passes,
                    .heading = "Accuracy Mode " + std::to_string(passes) + "x median",
                    .summary = accuracyOutcome};
}

std::optional<std::string> planHeadingLine(const PassPlan& plan, BenchmarkID id) {
    if (plan.heading.empty()) return std::nullopt;
    return std::string(title(id)) + ": " + plan.heading;
}

std::optional<std::string> passLine(const PassPlan& plan, BenchmarkID id, int number) {
    if (plan.passes < 2) return std::nullopt;
    return std::string(title(id)) + ": pass " + std::to_string(number) + "/" + std::to_string(plan.passes);
}

PassProgress::PassProgress(PassPlan plan) : plan_(std::move(plan)) {
    // A plan of 0 or fewer passes becomes one; a negative count would also turn into a huge size
    // in the reserve below.
    plan_.passes = std::max(plan_.passes, 1);
    outcomes_.reserve(static_cast<std::size_t>(plan_.passes));
}

std::optional<BenchmarkOutcome> PassProgress::passReturned(BenchmarkOutcome outcome) {
    // Any outcome but ok settles the benchmark at once, whatever earlier passes gave.
    if (outcome.status != OutcomeStatus::ok) return outcome;
    outcomes_.push_back(std::move(outcome));
    // With 3 passes, the first two ok outcomes return nothing and the third goes on to the
    // summary.
    if (static_cast<int>(outcomes_.size()) < plan_.passes) return std::nullopt;
    if (!plan_.summary) return outcomes_.back();
    return plan_.summary(outcomes_);
}

}  // namespace tallyforge
