/*
 * Fixes the exact texts that scores, byte counts, checksums, measurement units and UUIDs turn
 * into, and the equality rules of the outcome and row records. Scores and byte counts run through
 * parameterised tables chosen around the points where the number of decimals or the unit changes;
 * the rest are single tests on literal values. The tests share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/records.h"
#include "model/text_rules.h"

namespace tallyforge {
namespace {

struct ScoreCase {
    double score;
    const char* text;
};

class ScoreTextTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreTextTest, ThresholdsLookAtTheUnroundedValue) {
    EXPECT_EQ(scoreText(GetParam().score), GetParam().text) << GetParam().score;
}

// The decimals are picked before rounding: 9999.99 is still below 10000, so it gets one decimal
// and rounds up to "10000.0", while 10000 itself gets none. In the same way 999.999 keeps two
// decimals and becomes "1000.00". Negative scores fall in the two-decimal range.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreTextTest,
                         ::testing::Values(ScoreCase{9999.99, "10000.0"}, ScoreCase{999.999, "1000.00"},
                                           ScoreCase{10000, "10000"}, ScoreCase{0, "0.00"},
                                           ScoreCase{250.5, "250.50"}, ScoreCase{1000, "1000.0"},
                                           ScoreCase{-5, "-5.00"}, ScoreCase{123456.6, "123457"},
                                           ScoreCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

struct BytesCase {
    std::int64_t bytes;
    const char* text;
};

class FormatBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytesTest, ChoosesUnitAndDecimals) {
    EXPECT_EQ(BenchmarkRunner::formatBytes(GetParam().bytes), GetParam().text) << GetParam().bytes;
}

constexpr std::int64_t GiB = 1LL << 30;
// The unit also follows the unrounded size: one byte short of a GiB stays in MB and rounds to
// "1024 MB". Within GB, 9.9 keeps a decimal and 10 or more drops it.
INSTANTIATE_TEST_SUITE_P(Cases, FormatBytesTest,
                         ::testing::Values(BytesCase{GiB, "1.0 GB"}, BytesCase{16LL << 20, "16 MB"},
                                           BytesCase{8 * GiB, "8.0 GB"}, BytesCase{12 * GiB, "12 GB"},
                                           BytesCase{GiB - 1, "1024 MB"}, BytesCase{0, "0 MB"},
                                           BytesCase{10 * GiB, "10 GB"},
                                           BytesCase{10 * GiB - (GiB / 10), "9.9 GB"}));

TEST(FormatTest, UsesExactlyTheGivenDecimals) {
    EXPECT_EQ(BenchmarkRunner::format(3.14159, 2), "3.14");
    EXPECT_EQ(BenchmarkRunner::format(2.5, 0), "2");  // round-half-even of printf
    EXPECT_EQ(BenchmarkRunner::format(1.0, 3), "1.000");
    // 1e300 has 301 digits before the point; the point and one decimal make 303.
    EXPECT_EQ(BenchmarkRunner::format(1e300, 1).size(), 303u);  // no truncation of long texts
}

TEST(ChecksumTextTest, UpperCaseCutToEightDigitsFromTheFront) {
    EXPECT_EQ(checksumText(0), "0");
    EXPECT_EQ(checksumText(0xABCDEF), "ABCDEF");
    // The leading zero digit is not written, so the text is "123456789ABCDEF" before the cut and
    // the first eight digits start at 1.
    EXPECT_EQ(checksumText(0x0123456789ABCDEFULL), "12345678");
    EXPECT_EQ(checksumText(0xFEDCBA9876543210ULL), "FEDCBA98");
}

TEST(CardValueTest, TrimsTheUnitAndDropsAnEmptyOne) {
    EXPECT_EQ((MeasurementLine{"Bandwidth", "12.5", " GB/s "}.cardValue()), "12.5 GB/s");
    EXPECT_EQ((MeasurementLine{"Bandwidth", "12.5", "\n GB/s\t"}.cardValue()), "12.5 GB/s");
    EXPECT_EQ((MeasurementLine{"Threads", "10", ""}.cardValue()), "10");
    // A unit of nothing but whitespace counts as empty, so no space is left after the number.
    EXPECT_EQ((MeasurementLine{"Threads", "10", "  \n"}.cardValue()), "10");
}

TEST(OutcomeShapesTest, SkippedAndFailedCarryOnlyTheReason) {
    const auto skipped = BenchmarkOutcome::skipped("No device.");
    EXPECT_EQ(skipped,
              (BenchmarkOutcome{
                  OutcomeStatus::skipped, 0, {"Status", "Skipped", ""}, std::nullopt, 0, "No device."}));
    const auto failed = BenchmarkOutcome::failed("Broke.");
    EXPECT_EQ(failed, (BenchmarkOutcome{
                          OutcomeStatus::failed, 0, {"Status", "Failed", ""}, std::nullopt, 0, "Broke."}));
}

TEST(RecordEqualityTest, RowWithOutcomeDiffersFromRowWithout) {
    const BenchmarkRowState bare{TestRunState::done, std::nullopt};
    const BenchmarkRowState withOutcome{TestRunState::done, BenchmarkOutcome::skipped("x")};
    // Both rows have the same state; only the optional tells them apart, since an empty optional
    // equals no filled one.
    EXPECT_NE(bare, withOutcome);
    EXPECT_EQ(withOutcome, withOutcome);
}

TEST(UuidTextTest, CanonicalUpperCase) {
    Uuid id;
    // Gives the bytes 0xA0 to 0xAF in order, so a swapped byte or a misplaced dash shows up in the
    // text.
    for (std::size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(id.text(), "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF");
}

}  // namespace
}  // namespace tallyforge
