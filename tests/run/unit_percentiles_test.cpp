/*
 * Checks that percentileSeries merges the histograms of a series' workers into one set of figures,
 * and that its kind decides which optional figures are present. The tests open a series in
 * UnitTimings, record nanoseconds into its per-worker histograms and read the result in
 * milliseconds. The last test sends the figures through JSON text and back.
 */
#include "run/unit_percentiles.h"

#include <gtest/gtest.h>

namespace tallyforge {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

// 100 values of 1 ms and one of 50 ms in worker 0, 99 of 2 ms in worker 1: the series is the
// merge of the two.
void fill(std::span<LatencyHistogram> workers) {
    for (int i = 0; i < 100; ++i) workers[0].record(1 * kMs);
    workers[0].record(50 * kMs);
    for (int i = 0; i < 99; ++i) workers[1].record(2 * kMs);
}

// The two flags say which optional figure the kind must carry; the count, p50, p99 and longest
// value are expected of every kind.
struct KindCase {
    UnitTimingKind kind;
    bool p999;
    bool lowFPS;
};

class UnitPercentilesTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(UnitPercentilesTest, EachKindKeepsItsOwnFiguresOfTheMergedWorkers) {
    const KindCase c = GetParam();
    UnitTimings timings;
    fill(timings.open("x", c.kind, 2));
    const std::vector<PercentileSeries> series = percentileSeries(timings);
    ASSERT_EQ(series.size(), 1U);
    const PercentileSeries& one = series[0];
    EXPECT_EQ(one.name, "x");
    EXPECT_EQ(one.count, 200U);
    // Histogram percentiles may be off by this fraction of the value, so each tolerance below
    // scales with its expected figure.
    const double error = 1 + LatencyHistogram::kRelativeError;
    // Rank 100 of 200 is the last 1 ms value, rank 198 a 2 ms one.
    EXPECT_NEAR(one.p50Milliseconds, 1.0, 1.0 * (error - 1));
    EXPECT_NEAR(one.p99Milliseconds, 2.0, 2.0 * (error - 1));
    // The longest value is held to the exact 50 ms, without the histogram's error.
    EXPECT_DOUBLE_EQ(one.longestMilliseconds, 50.0);
    // An assertion rather than an expectation, so the dereference below is not reached when the
    // value is missing.
    ASSERT_EQ(one.p999Milliseconds.has_value(), c.p999);
    if (c.p999) {
        // Rank 199.8 of 200 rounds up to the last value, the single 50 ms one.
        EXPECT_NEAR(*one.p999Milliseconds, 50.0, 50.0 * (error - 1));
    }
    ASSERT_EQ(one.onePercentLowFPS.has_value(), c.lowFPS);
    // The slowest 1 % of 200 is two frames, 50 ms and 2 ms: 2 / 0.052 s.
    if (c.lowFPS) {
        EXPECT_NEAR(*one.onePercentLowFPS, 2 / 0.052, 2 / 0.052 * (error - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnitPercentilesTest,
                         ::testing::Values(KindCase{UnitTimingKind::latency, true, false},
                                           KindCase{UnitTimingKind::frame, false, false},
                                           KindCase{UnitTimingKind::shownFrame, false, true}));

TEST(UnitPercentiles, SeriesKeepTheirOrderAndOnesWithNothingRecordedAreLeftOut) {
    UnitTimings timings;
    timings.open("read", UnitTimingKind::latency, 1)[0].record(kMs);
    // Opened with three workers but never recorded into, so it must not appear between the other
    // two.
    timings.open("idle", UnitTimingKind::frame, 3);
    timings.open("write", UnitTimingKind::latency, 1)[0].record(3 * kMs);
    const std::vector<PercentileSeries> series = percentileSeries(timings);
    ASSERT_EQ(series.size(), 2U);
    EXPECT_EQ(series[0].name, "read");
    EXPECT_EQ(series[1].name, "write");
    EXPECT_DOUBLE_EQ(series[1].longestMilliseconds, 3.0);
    EXPECT_TRUE(percentileSeries(UnitTimings{}).empty());
}

// What the recorder keeps survives the run JSON's writer and reader.
TEST(UnitPercentiles, TheKeptSeriesRoundTripThroughTheirJSON) {
    UnitTimings timings;
    fill(timings.open("frame", UnitTimingKind::shownFrame, 2));
    fill(timings.open("read", UnitTimingKind::latency, 2));
    const std::vector<PercentileSeries> series = percentileSeries(timings);
    // Goes through dumped text rather than the JSON object, so number formatting and parsing are
    // covered too.
    const auto read = percentilesFromJSON(nlohmann::json::parse(percentilesJSON(series).dump()));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        SCOPED_TRACE(series[i].name);
        EXPECT_EQ((*read)[i].name, series[i].name);
        EXPECT_EQ((*read)[i].count, series[i].count);
        // Three significant digits are kept.
        EXPECT_NEAR((*read)[i].p50Milliseconds, series[i].p50Milliseconds, series[i].p50Milliseconds * 5e-3);
        // At three digits 50.0 moves in steps of 0.1, so rounding shifts it by at most 0.05.
        EXPECT_NEAR((*read)[i].longestMilliseconds, series[i].longestMilliseconds, 0.05);
        // Between them the two series have each optional figure once present and once absent: the
        // shown frames carry the low FPS, the latencies the p99.9.
        EXPECT_EQ((*read)[i].p999Milliseconds.has_value(), series[i].p999Milliseconds.has_value());
        EXPECT_EQ((*read)[i].onePercentLowFPS.has_value(), series[i].onePercentLowFPS.has_value());
    }
}

}  // namespace
}  // namespace tallyforge
