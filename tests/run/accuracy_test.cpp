/*
 * Checks how the passes of one benchmark become a single outcome: the median pass supplies the
 * values and the text, while the durations add up and the detail gains the scores, their spread
 * and a confidence word. The spread and the confidence word are then tested on their own at their
 * limits, since the folded text shows the spread rounded to one decimal. The last test covers a
 * run that stopped before all passes were done.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "run/accuracy.h"

namespace tallyforge {
namespace {

// The value text goes into the primary line, the secondary line and the detail, so each of them
// shows which pass it was taken from.
BenchmarkOutcome pass(double score, const std::string& value, double duration = 1.0) {
    return {
        OutcomeStatus::ok,    score, {"Rate", value, "MB/s"}, MeasurementLine{"Threads", value, ""}, duration,
        "Pass " + value + "."};
}

struct FoldCase {
    std::vector<double> scores;
    // Counted from 1 in the order the passes ran, not in sorted order.
    std::string medianValue;  // which pass (by its value text) is the median
    std::string tail;         // what the detail gains
};

class AccuracyFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AccuracyFoldTest, MedianSpreadAndConfidence) {
    const auto& c = GetParam();
    std::vector<BenchmarkOutcome> passes;
    for (std::size_t i = 0; i < c.scores.size(); ++i)
        passes.push_back(pass(c.scores[i], std::to_string(i + 1), 1.5));
    const BenchmarkOutcome combined = accuracyOutcome(passes);
    EXPECT_EQ(combined.primary.value, c.medianValue);
    EXPECT_EQ(combined.secondary->value, c.medianValue);
    EXPECT_EQ(combined.detail, "Pass " + c.medianValue + ". " + c.tail);
    // The total of all passes, not the median's own 1.5 s: three passes give 4.5 s and four give 6
    // s.
    EXPECT_DOUBLE_EQ(combined.duration, 1.5 * static_cast<double>(c.scores.size()));
    EXPECT_EQ(combined.status, OutcomeStatus::ok);
}

// In the first row the sorted scores are 495, 500.5, 505, so pass 1 is the median and the spread
// is 10 / 500.5, printed as 2.0%. Scores print with fewer decimals as they grow: 700.00, 1000.0,
// 12345. The rows have no name function, so tests are numbered by position and a row inserted in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccuracyFoldTest,
    ::testing::Values(
        FoldCase{{500.5, 505.0, 495.0},
                 "1",
                 "Accuracy Mode: median of 3 passes; pass scores 500.50, 505.00, 495.00 pts; spread 2.0%; "
                 "confidence High."},
        // equal scores keep pass order, so the middle pass is the median
        FoldCase{{700, 700, 700},
                 "2",
                 "Accuracy Mode: median of 3 passes; pass scores 700.00, 700.00, 700.00 pts; spread 0.0%; "
                 "confidence High."},
        FoldCase{{100, 110, 95},
                 "1",
                 "Accuracy Mode: median of 3 passes; pass scores 100.00, 110.00, 95.00 pts; spread 15.0%; "
                 "confidence Unstable."},
        FoldCase{{1000, 1040, 1020},
                 "3",
                 "Accuracy Mode: median of 3 passes; pass scores 1000.0, 1040.0, 1020.0 pts; spread 3.9%; "
                 "confidence Good."},
        FoldCase{{100, 108, 104},
                 "3",
                 "Accuracy Mode: median of 3 passes; pass scores 100.00, 108.00, 104.00 pts; spread 7.7%; "
                 "confidence Variable."},
        // exactly 5 % is still Good: the boundary is inclusive on the unrounded value
        FoldCase{{100, 105, 100},
                 "3",
                 "Accuracy Mode: median of 3 passes; pass scores 100.00, 105.00, 100.00 pts; spread 5.0%; "
                 "confidence Good."},
        // an even count takes the upper middle
        FoldCase{{10, 40, 20, 30},
                 "4",
                 "Accuracy Mode: median of 4 passes; pass scores 10.00, 40.00, 20.00, 30.00 pts; spread "
                 "100.0%; confidence Unstable."},
        // a median of 0 gives spread 0
        FoldCase{{0, 0, 5},
                 "2",
                 "Accuracy Mode: median of 3 passes; pass scores 0.00, 0.00, 5.00 pts; spread 0.0%; "
                 "confidence High."},
        FoldCase{{12345, 0, 9999},
                 "3",
                 "Accuracy Mode: median of 3 passes; pass scores 12345, 0.00, 9999.0 pts; spread 123.5%; "
                 "confidence Unstable."}));

struct SpreadCase {
    const char* name;
    std::vector<double> passes;
    // The divisor of the spread, given separately because it need not be one of the passes' middle
    // values.
    double score;
    std::optional<double> spread;
};

class PassSpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(PassSpreadTest, IsTheRangeOverTheScoreOrNone) {
    const auto& c = GetParam();
    const auto spread = passSpreadPercent(c.passes, c.score);
    ASSERT_EQ(spread.has_value(), c.spread.has_value());
    if (spread) {
        // A tolerance, because a quotient such as 2 / 102 * 100 may differ in its last bits with
        // the order of operations.
        EXPECT_NEAR(*spread, *c.spread, 1e-9);
    }
}

// In overTheGivenScore the range 30 over 40 gives 75 %; the mean of 25 would give 120 %. A score
// of 0 gives none here, whereas the folded detail prints 0.0% for a median of 0. In the last row
// the range of 3e308 exceeds the largest double and becomes infinite.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassSpreadTest,
    ::testing::Values(SpreadCase{"threePasses", {100, 110, 95}, 100, 15.0},
                      // the score named, not the mean of the passes, is the base
                      SpreadCase{"overTheGivenScore", {10, 40, 20, 30}, 40, 75.0},
                      SpreadCase{"equalPasses", {700, 700, 700}, 700, 0.0},
                      SpreadCase{"twoPasses", {100, 102}, 102, 2.0 / 102 * 100},
                      SpreadCase{"onePassHasNone", {100}, 100, std::nullopt},
                      SpreadCase{"noPassesHaveNone", {}, 100, std::nullopt},
                      SpreadCase{"aScoreOfZeroHasNone", {0, 0, 5}, 0, std::nullopt},
                      SpreadCase{"aNegativeScoreHasNone", {1, 2, 3}, -1, std::nullopt},
                      SpreadCase{"anOverflowHasNone", {-1.5e308, 1.5e308}, 1e-10, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each bound is paired with a value just above it. A spread of 5.01 is already Variable, although
// with one decimal it would print as 5.0.
TEST(ConfidenceWordTest, BoundsAreInclusive) {
    const std::vector<std::pair<double, std::string_view>> table{
        {0.0, "High"},      {2.0, "High"},      {2.01, "Good"},      {5.0, "Good"},
        {5.01, "Variable"}, {10.0, "Variable"}, {10.01, "Unstable"}, {250, "Unstable"}};
    for (const auto& [spread, word] : table) EXPECT_EQ(confidenceWord(spread), word) << spread;
}

// The sentence is part of the expected outcome, so rewording it means changing it here too.
TEST(AccuracyStoppedTest, IsTheFailedShape) {
    EXPECT_EQ(accuracyStoppedOutcome(),
              BenchmarkOutcome::failed("Accuracy Mode stopped before all passes completed."));
}

}  // namespace
}  // namespace tallyforge
