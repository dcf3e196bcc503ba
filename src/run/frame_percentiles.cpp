/*
 * Merges the workers' histograms, which hold nanoseconds, and reduces a histogram to percentiles
 * in milliseconds, with a frame rate for the slowest frames where it holds frame times.
 */
#include "run/frame_percentiles.h"

#include <algorithm>

namespace tallyforge {
namespace {

constexpr double kNanosecondsPerMillisecond = 1e6;

double milliseconds(const LatencyHistogram& histogram, double share) {
    return histogram.percentile(share).value_or(0) / kNanosecondsPerMillisecond;
}

}  // namespace

LatencyHistogram mergedHistograms(std::span<const LatencyHistogram> perWorker) {
    LatencyHistogram merged;
    for (const LatencyHistogram& histogram : perWorker) merged.merge(histogram);
    return merged;
}

std::optional<LatencyPercentiles> latencyPercentiles(const LatencyHistogram& histogram) {
    const auto largest = histogram.largest();
    // No largest value means nothing was recorded, which gives none rather than a row of zeros.
    if (!largest) return std::nullopt;
    return LatencyPercentiles{
        .p50 = milliseconds(histogram, 0.50),
        .p99 = milliseconds(histogram, 0.99),
        .p999 = milliseconds(histogram, 0.999),
        .longest = static_cast<double>(*largest) / kNanosecondsPerMillisecond,
    };
}

std::optional<FramePercentiles> framePercentiles(const LatencyHistogram& frameTimes) {
    const auto largest = frameTimes.largest();
    if (!largest) return std::nullopt;
    // One percent rounded up, and at least one: 250 frames give (250 + 99) / 100 = 3. If those
    // three took 0.1 s together, the figure is 3 / 0.1 = 30 FPS.
    const std::uint64_t slowest = std::max<std::uint64_t>(1, (frameTimes.count() + 99) / 100);
    const double slowestSeconds = frameTimes.sumOfLargest(slowest) / 1e9;
    return FramePercentiles{
        .p50Milliseconds = milliseconds(frameTimes, 0.50),
        .p99Milliseconds = milliseconds(frameTimes, 0.99),
        .longestMilliseconds = static_cast<double>(*largest) / kNanosecondsPerMillisecond,
        .onePercentLowFPS = slowestSeconds > 0 ? static_cast<double>(slowest) / slowestSeconds : 0,
    };
}

}  // namespace tallyforge
