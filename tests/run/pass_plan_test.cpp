/*
 * Checks how a plan of passes turns the outcomes of a benchmark's passes into one outcome, and
 * which lines it announces. Each table row pairs a plan and made-up outcomes with the expected
 * result; a helper hands the outcomes one at a time to a fresh PassProgress and stops once that
 * gives a result. No workload runs, so a row fixes exactly which pass fails or is skipped.
 * Separate tests cover the heading and pass lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text_rules.h"
#include "run/accuracy.h"
#include "run/pass_plan.h"

namespace tallyforge {
namespace {

// Everything but the score and its text is fixed, so comparing two of these outcomes tells which
// pass, or which sum, came back.
BenchmarkOutcome ok(double score) {
    return {OutcomeStatus::ok, score, {"Rate", scoreText(score), "MB/s"}, std::nullopt, 1.0, "Ran."};
}

// Feeds `outcomes` to a progress over `plan` until it has the benchmark's outcome; returns that
// outcome (none when the outcomes ran out first) and how many passes it took.
struct Walk {
    std::optional<BenchmarkOutcome> outcome;
    int passesRun = 0;
};

Walk walk(const PassPlan& plan, const std::vector<BenchmarkOutcome>& outcomes) {
    PassProgress progress(plan);
    Walk result;
    for (const auto& outcome : outcomes) {
        // The number counts from 1 and names the pass about to return, so it is read before
        // passReturned moves on.
        EXPECT_EQ(progress.passNumber(), result.passesRun + 1);
        // Counted before the outcome is handed in, so the deciding pass is included: a failure in
        // second place gives 2.
        ++result.passesRun;
        if (auto done = progress.passReturned(outcome)) {
            result.outcome = std::move(done);
            return result;
        }
    }
    return result;
}

struct PlanCase {
    std::string name;
    PassPlan plan;
    std::vector<BenchmarkOutcome> passes;
    // Smaller than the size of passes where a row offers surplus outcomes: SingleOk lists two and
    // must take one.
    int passesRun;
    // Empty when the outcomes end before the plan has decided.
    std::optional<BenchmarkOutcome> outcome;
};

class PassPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PassPlanTest, RunsItsPassesAndFoldsThem) {
    const auto& c = GetParam();
    const Walk result = walk(c.plan, c.passes);
    EXPECT_EQ(result.passesRun, c.passesRun);
    EXPECT_EQ(result.outcome, c.outcome);
}

const BenchmarkOutcome failure = BenchmarkOutcome::failed("The device went away.");
const BenchmarkOutcome skipped = BenchmarkOutcome::skipped("No device.");

// In AccuracyAllOk the fourth outcome, ok(1), must be ignored: the expected value folds only
// 500.5, 505 and 495. It comes from accuracyOutcome itself, so the row checks which passes are
// folded, not the arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Plans, PassPlanTest,
    ::testing::Values(PlanCase{"SingleOk", singlePassPlan(), {ok(5), ok(6)}, 1, ok(5)},
                      PlanCase{"SingleFailed", singlePassPlan(), {failure}, 1, failure},
                      PlanCase{"SingleSkipped", singlePassPlan(), {skipped}, 1, skipped},
                      PlanCase{"AccuracyAllOk",
                               accuracyPlan(3),
                               {ok(500.5), ok(505), ok(495), ok(1)},
                               3,
                               accuracyOutcome({ok(500.5), ok(505), ok(495)})},
                      // the remaining passes are not run, and the failure is the benchmark's own
                      PlanCase{"AccuracySecondFails", accuracyPlan(3), {ok(500), failure, ok(1)}, 2, failure},
                      PlanCase{"AccuracyFirstSkipped", accuracyPlan(3), {skipped}, 1, skipped},
                      // outcomes run out before the plan ends: nothing is decided yet
                      PlanCase{"AccuracyUnfinished", accuracyPlan(3), {ok(1), ok(2)}, 2, std::nullopt},
                      // a plan of its own: two passes summed, no heading
                      PlanCase{"CustomSummary",
                               PassPlan{.passes = 2,
                                        .heading = "",
                                        .summary =
                                            [](const std::vector<BenchmarkOutcome>& passes) {
                                                // Indexing two passes relies on the summary being
                                                // called only after both have returned; 2 and 3 give
                                                // 5.
                                                return ok(passes[0].score + passes[1].score);
                                            }},
                               {ok(2), ok(3)},
                               2,
                               ok(5)},
                      // a plan without a summary ends with its last pass
                      PlanCase{"NoSummaryTakesTheLast",
                               PassPlan{.passes = 2, .heading = "", .summary = nullptr},
                               {ok(2), ok(3)},
                               2,
                               ok(3)},
                      // fewer than one pass is one pass
                      PlanCase{"ZeroPassesIsOne",
                               PassPlan{.passes = 0, .heading = "", .summary = nullptr},
                               {ok(4), ok(5)},
                               1,
                               ok(4)}),
    [](const auto& info) { return info.param.name; });

TEST(PassPlanLinesTest, AccuracyAnnouncesItselfAndEveryPass) {
    const PassPlan plan = accuracyPlan(3);
    EXPECT_EQ(planHeadingLine(plan, BenchmarkID::cineTile), "CPU Tile Render: Accuracy Mode 3x median");
    EXPECT_EQ(passLine(plan, BenchmarkID::cineTile, 1), "CPU Tile Render: pass 1/3");
    EXPECT_EQ(passLine(plan, BenchmarkID::cineTile, 3), "CPU Tile Render: pass 3/3");
}

// Both lines are nullopt rather than empty text, which tells the caller there is no line at all.
TEST(PassPlanLinesTest, ASinglePassSaysNothing) {
    const PassPlan plan = singlePassPlan();
    EXPECT_EQ(planHeadingLine(plan, BenchmarkID::cineTile), std::nullopt);
    EXPECT_EQ(passLine(plan, BenchmarkID::cineTile, 1), std::nullopt);
}

}  // namespace
}  // namespace tallyforge
