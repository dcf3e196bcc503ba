/*
 * Checks LatencyHistogram from both ends: the bucket arithmetic by itself, then percentiles,
 * extremes and sums read back from recorded values. Where values are grouped into buckets, results
 * are held against a full sort of the same input, with kRelativeError as the allowed gap. Exact
 * answers are demanded for values below 64, for the smallest and largest, and for merged
 * histograms against a single one. Generators have fixed seeds, so a failure repeats on the same
 * standard library.
 */
#include "platform/latency_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace tallyforge {
namespace {

using H = LatencyHistogram;

TEST(LatencyHistogramTest, BucketsCoverEveryValueInOrderAndWithinTheError) {
    EXPECT_LE(sizeof(H), 5U * 1024U);  // a few KB per worker
    // Values around every power of two and a million spread over all of them: the next value
    // is in the same bucket or the next one, and each reads back within the stated error.
    std::vector<std::uint64_t> values;
    for (int bit = 0; bit < H::kTopBit; ++bit) {
        const std::uint64_t power = std::uint64_t{1} << bit;
        // For bit 0 this gives 0, 1, 2 and 1, so zero is covered too. The highest value is 1.5
        // times the last power, still below 2^kTopBit.
        for (const std::uint64_t v : {power - 1, power, power + 1, power + power / 2}) values.push_back(v);
    }
    std::mt19937_64 random(1);
    // Drawing the exponent evenly gives each doubling about the same number of samples. Drawing
    // the value evenly would put half of them in the top doubling.
    std::uniform_real_distribution<double> exponent(0, H::kTopBit);
    for (int i = 0; i < 1'000'000; ++i)
        values.push_back(static_cast<std::uint64_t>(std::exp2(exponent(random))));
    for (const std::uint64_t v : values) {
        const std::size_t bucket = H::bucketOf(v);
        const std::size_t next = H::bucketOf(v + 1);
        ASSERT_TRUE(next == bucket || next == bucket + 1) << v;
        // The allowance shrinks with the value, so for 0 the bucket must read back as exactly 0.
        ASSERT_LE(std::fabs(H::bucketValue(bucket) - static_cast<double>(v)),
                  H::kRelativeError * static_cast<double>(v))
            << v;
    }
    for (std::uint64_t v = 0; v < 64; ++v) EXPECT_EQ(H::bucketValue(H::bucketOf(v)), static_cast<double>(v));
    EXPECT_EQ(H::bucketOf((std::uint64_t{1} << H::kTopBit) - 1), H::kBuckets - 1);
    // Values past the top are clamped to the last bucket, so no input can index outside the table.
    EXPECT_EQ(H::bucketOf(UINT64_MAX), H::kBuckets - 1);
}

TEST(LatencyHistogramTest, SmallValuesAreExact) {
    H histogram;
    for (std::uint64_t v : {5, 1, 63, 7, 7}) histogram.record(v);
    // Sorted, the values are 1, 5, 7, 7, 63. Share 0.5 gives rank ceil(2.5) = 3, which is 7; share
    // 0.2 gives rank 1, which is 1.
    EXPECT_EQ(histogram.percentile(0.5), 7.0);
    EXPECT_EQ(histogram.percentile(0.2), 1.0);
    EXPECT_EQ(histogram.percentile(1.0), 63.0);
    EXPECT_EQ(histogram.smallest(), 1U);
    EXPECT_EQ(histogram.largest(), 63U);
}

TEST(LatencyHistogramTest, EmptyHasNothingToSay) {
    const H histogram;
    EXPECT_EQ(histogram.count(), 0U);
    EXPECT_EQ(histogram.percentile(0.5), std::nullopt);
    EXPECT_EQ(histogram.largest(), std::nullopt);
    EXPECT_EQ(histogram.sumOfLargest(3), 0.0);
}

// The value at nearest rank ceil(share * n), as an exact sort of every value gives it.
double exactPercentile(std::vector<std::uint64_t> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    // Ranks count from 1 and indexes from 0. The max keeps a share of 0 from wrapping below index
    // 0; the values must not be empty.
    return static_cast<double>(values[std::max<std::size_t>(rank, 1) - 1]);
}

struct Distribution {
    const char* name;
    // Takes the generator by reference, so successive draws advance it instead of repeating one
    // value.
    std::function<std::uint64_t(std::mt19937_64&)> draw;
};

class LatencyHistogramAccuracyTest : public ::testing::TestWithParam<Distribution> {};

TEST_P(LatencyHistogramAccuracyTest, PercentilesWithinTheStatedErrorOfExactOnes) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> values(200'000);
    for (auto& value : values) value = GetParam().draw(random);
    // Four workers, each its own histogram, merged afterwards.
    std::array<H, 4> workers{};
    // Dealt out in turn, 50,000 values to each worker.
    for (std::size_t i = 0; i < values.size(); ++i) workers[i % workers.size()].record(values[i]);
    H merged;
    for (const H& worker : workers) merged.merge(worker);
    ASSERT_EQ(merged.count(), values.size());
    for (const double share : {0.001, 0.5, 0.9, 0.99, 0.999, 0.9999, 1.0}) {
        const double exact = exactPercentile(values, share);
        const double read = merged.percentile(share).value();
        EXPECT_LE(std::fabs(read - exact), H::kRelativeError * exact + 1e-9) << "share " << share;
    }
    // The extremes are compared without tolerance: they must survive the merge exactly, not as
    // bucket values.
    EXPECT_EQ(merged.largest(), *std::max_element(values.begin(), values.end()));
    EXPECT_EQ(merged.smallest(), *std::min_element(values.begin(), values.end()));

    // The slowest 1 % summed, as the 1 % low FPS needs it.
    std::vector<std::uint64_t> sorted = values;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const std::size_t n = values.size() / 100;
    double exactSum = 0;
    for (std::size_t i = 0; i < n; ++i) exactSum += static_cast<double>(sorted[i]);
    // Each value is off by at most the relative error, so a sum of non-negative values is too.
    EXPECT_LE(std::fabs(merged.sumOfLargest(n) - exactSum), H::kRelativeError * exactSum);
}

INSTANTIATE_TEST_SUITE_P(
    Distributions, LatencyHistogramAccuracyTest,
    ::testing::Values(
        // 4 KiB reads of an SSD: around 80 us, a long tail to tens of milliseconds.
        Distribution{"LogNormalIO",
                     [](std::mt19937_64& r) {
                         return static_cast<std::uint64_t>(
                             std::lognormal_distribution<double>(std::log(80e3), 0.6)(r));
                     }},
        // Frames near 16.7 ms with an occasional 50 ms stutter.
        Distribution{"FramesWithStutters",
                     [](std::mt19937_64& r) {
                         // One draw in 200 is a stutter, about 1,000 of 200,000. Share 0.99
                         // therefore still reads an ordinary frame, while 0.999 lands among the
                         // stutters.
                         const bool stutter = std::uniform_int_distribution<int>(0, 199)(r) == 0;
                         return static_cast<std::uint64_t>(
                             std::normal_distribution<double>(stutter ? 50e6 : 16.7e6, 0.5e6)(r));
                     }},
        Distribution{"UniformOverDecades",
                     [](std::mt19937_64& r) {
                         return static_cast<std::uint64_t>(
                             std::pow(10.0, std::uniform_real_distribution<double>(0, 11)(r)));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LatencyHistogramTest, MergingEqualsRecordingEverythingInOne) {
    H one;
    H a;
    H b;
    // Tripling and adding one flips the parity, so 1, 4, 13, 40 and so on go alternately to b and
    // a.
    for (std::uint64_t v = 1; v < 100'000; v = v * 3 + 1) {
        one.record(v);
        (v % 2 == 0 ? a : b).record(v);
    }
    H merged;
    merged.merge(a);
    merged.merge(b);
    merged.merge(H{});  // an idle worker changes nothing
    for (const double share : {0.1, 0.5, 0.99, 1.0})
        EXPECT_EQ(merged.percentile(share), one.percentile(share));
    EXPECT_EQ(merged.count(), one.count());
    EXPECT_EQ(merged.smallest(), one.smallest());
    EXPECT_EQ(merged.largest(), one.largest());
}

TEST(LatencyHistogramTest, BeyondTheTopTheLargestStandsForTheLastBucket) {
    H histogram;
    histogram.record(10);
    histogram.record(std::uint64_t{1} << 50);
    // Rank 2 of 2 falls in the last bucket, whose own value could be far from 2^50, so the
    // recorded largest is returned.
    EXPECT_EQ(histogram.percentile(1.0), static_cast<double>(std::uint64_t{1} << 50));
    EXPECT_EQ(histogram.percentile(0.5), 10.0);
}

}  // namespace
}  // namespace tallyforge
