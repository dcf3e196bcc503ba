#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "run/run_summary.h"

namespace tallyforge {
namespace {

using B = BenchmarkID;

BenchmarkRows freshRows() {
    BenchmarkRows rows;
    for (BenchmarkID id : allBenchmarkIDs) rows[id] = {};
    return rows;
}

void finish(BenchmarkRows& rows, BenchmarkID id, TestRunState state, double score) {
    BenchmarkOutcome outcome =
        state == TestRunState::done ? BenchmarkOutcome{} : BenchmarkOutcome::skipped("x");
    outcome.status = state == TestRunState::done ? OutcomeStatus::ok : outcome.status;
    outcome.score = score;
    rows[id] = {state, outcome};
}

struct TotalCase {
    std::vector<std::pair<TestRunState, double>> rows;  // assigned to the first ids in order
    double total;
    int completed;
};

class TotalScoreTest : public ::testing::TestWithParam<TotalCase> {};

TEST_P(TotalScoreTest, GeometricMeanTimesShareOfThirteen) {
    auto rows = freshRows();
    for (std::size_t i = 0; i < GetParam().rows.size(); ++i) {
        finish(rows, allBenchmarkIDs[i], GetParam().rows[i].first, GetParam().rows[i].second);
    }
    EXPECT_NEAR(totalScore(rows), GetParam().total, 1e-9);
    EXPECT_EQ(completedCount(rows), GetParam().completed);
}

using S = TestRunState;
INSTANTIATE_TEST_SUITE_P(Cases, TotalScoreTest,
                         ::testing::Values(TotalCase{{}, 0, 0}, TotalCase{{{S::done, 1300}}, 100, 1},
                                           TotalCase{{{S::done, 100}, {S::done, 400}}, 200.0 * 2 / 13, 2},
                                           // a done row with score 0 counts as completed but not in the score
                                           TotalCase{{{S::done, 0}, {S::done, 1300}}, 100, 2},
                                           // a score between 0 and 1 contributes as 1
                                           TotalCase{{{S::done, 0.25}}, 1.0 / 13, 1},
                                           // skipped rows contribute nothing even with a score
                                           TotalCase{{{S::skipped, 500}, {S::done, 1300}}, 100, 1}));

TEST(TotalScoreTest, RowWithoutOutcomeDoesNotContribute) {
    auto rows = freshRows();
    rows[B::cpuInteger] = {TestRunState::done, std::nullopt};
    EXPECT_EQ(totalScore(rows), 0);
    EXPECT_EQ(completedCount(rows), 1);
}

TEST(MakeRunSummaryTest, CountsScoresAndDurationOverTheRunsIDs) {
    auto rows = freshRows();
    finish(rows, B::cpuInteger, S::done, 100);
    finish(rows, B::cpuFloating, S::done, 400);
    finish(rows, B::openCLCompute, S::skipped, 0);
    rows[B::ssdRandom] = {S::failed, BenchmarkOutcome::failed("x")};
    finish(rows, B::memoryStream, S::done, 9000);  // not part of the run
    const WallTime start = std::chrono::system_clock::from_time_t(1'800'000'000);
    const WallTime now = start + std::chrono::milliseconds(12'500);
    auto summary = makeRunSummary("Selected Test Summary",
                                  {B::cpuInteger, B::cpuFloating, B::openCLCompute, B::ssdRandom}, rows,
                                  {start, 71.5, std::nullopt, now});
    EXPECT_NEAR(summary.score, 200.0 * 2 / 4, 1e-9);  // the run's own divisor, not 13
    summary.score = 0;
    EXPECT_EQ(summary, (RunSummary{"Selected Test Summary", 2, 1, 1, 4, 0, 12.5, 71.5, std::nullopt, now}));
}

TEST(MakeRunSummaryTest, EdgeCases) {
    auto rows = freshRows();
    finish(rows, B::ssdRandom, S::done, 1300);
    const WallTime now = std::chrono::system_clock::from_time_t(1'800'000'000);
    // one benchmark: the run score is the score itself, and no start means duration 0
    auto one = makeRunSummary("T", {B::ssdRandom}, rows, {std::nullopt, std::nullopt, std::nullopt, now});
    EXPECT_DOUBLE_EQ(one.score, 1300);
    EXPECT_EQ(one.duration, 0);
    // a start in the future (clock stepped back) is not a negative duration
    auto back = makeRunSummary("T", {B::ssdRandom}, rows, {now + std::chrono::seconds(5), {}, {}, now});
    EXPECT_EQ(back.duration, 0);
    // a skipped single benchmark
    rows[B::openCLCompute] = {S::skipped, BenchmarkOutcome::skipped("x")};
    auto skipped = makeRunSummary("T", {B::openCLCompute}, rows, {now, {}, {}, now});
    EXPECT_EQ((std::tuple{skipped.completed, skipped.skipped, skipped.failed, skipped.total, skipped.score}),
              (std::tuple{0, 1, 0, 1, 0.0}));
    // an empty id list divides by 1, not 0
    EXPECT_EQ(makeRunSummary("T", {}, rows, {now, {}, {}, now}).score, 0);
}

TEST(RunSummaryTitleTest, FourTitles) {
    EXPECT_EQ(runSummaryTitle(13, false), "Full Suite Summary");
    EXPECT_EQ(runSummaryTitle(13, true), "Full Suite Accuracy Summary");
    EXPECT_EQ(runSummaryTitle(1, false), "Selected Test Summary");
    EXPECT_EQ(runSummaryTitle(12, true), "Selected Test Accuracy Summary");
}

}  // namespace
}  // namespace tallyforge
