#include "run/frame_percentiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyforge {
namespace {

constexpr double kError = LatencyHistogram::kRelativeError;

TEST(FramePercentilesTest, TwoHundredFramesWithTwoStutters) {
    // 198 frames of 16 ms and two of 40 and 60 ms: the slowest 1 % is those two.
    LatencyHistogram frames;
    for (int i = 0; i < 198; ++i) frames.record(16'000'000);
    frames.record(40'000'000);
    frames.record(60'000'000);
    const auto percentiles = framePercentiles(frames);
    ASSERT_TRUE(percentiles.has_value());
    EXPECT_NEAR(percentiles->p50Milliseconds, 16, 16 * kError);
    EXPECT_NEAR(percentiles->p99Milliseconds, 16, 16 * kError);  // rank 198 of 200
    EXPECT_EQ(percentiles->longestMilliseconds, 60);
    const double low = 2 / 0.1;  // two frames in 100 ms
    EXPECT_NEAR(percentiles->onePercentLowFPS, low, low * 2 * kError);
}

TEST(FramePercentilesTest, FewFramesStillHaveOneSlowest) {
    LatencyHistogram frames;
    frames.record(10'000'000);
    frames.record(25'000'000);
    const auto percentiles = framePercentiles(frames);
    ASSERT_TRUE(percentiles.has_value());
    EXPECT_NEAR(percentiles->onePercentLowFPS, 40, 40 * 2 * kError);
    EXPECT_EQ(percentiles->longestMilliseconds, 25);
}

TEST(FramePercentilesTest, LatenciesOfMergedWorkers) {
    // Two I/O workers: 998 reads of 100 us and two of 5 ms in each.
    std::vector<LatencyHistogram> workers(2);
    for (LatencyHistogram& worker : workers) {
        for (int i = 0; i < 998; ++i) worker.record(100'000);
        worker.record(5'000'000);
        worker.record(5'000'000);
    }
    const LatencyHistogram merged = mergedHistograms(workers);
    EXPECT_EQ(merged.count(), 2000U);
    EXPECT_EQ(workers[0].count(), 1000U);  // the workers' own are left as they were
    const auto latencies = latencyPercentiles(merged);
    ASSERT_TRUE(latencies.has_value());
    EXPECT_NEAR(latencies->p50, 0.1, 0.1 * kError);
    EXPECT_NEAR(latencies->p99, 0.1, 0.1 * kError);
    EXPECT_NEAR(latencies->p999, 5, 5 * kError);  // rank 1998 of 2000, among the four slow ones
    EXPECT_EQ(latencies->longest, 5);
}

TEST(FramePercentilesTest, NothingRecordedIsAbsent) {
    EXPECT_FALSE(framePercentiles(LatencyHistogram{}).has_value());
    EXPECT_FALSE(latencyPercentiles(LatencyHistogram{}).has_value());
    EXPECT_EQ(mergedHistograms({}).count(), 0U);
}

}  // namespace
}  // namespace tallyforge
