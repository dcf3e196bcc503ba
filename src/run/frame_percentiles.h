#pragma once

// The percentiles a result shows beside its score, read from the merged histogram of a pass's
// workers (platform/latency_histogram.h) after the pass: per-I/O latencies for SSD Random as fio
// reports them, frame times and "1 % low" FPS for GPU Visual Tour as frame-time tools report
// them, p50 / p99 for RAW CPU/GPU Decode and CPU Tile Render. The run report will write them
// beside the result's timeline. Every figure is within LatencyHistogram::kRelativeError of the
// exact one.

#include <optional>
#include <span>

#include "platform/latency_histogram.h"

namespace tallyforge {

// In milliseconds.
struct LatencyPercentiles {
    double p50 = 0;
    double p99 = 0;
    double p999 = 0;
    double longest = 0;
};

struct FramePercentiles {
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    double longestMilliseconds = 0;
    // The slowest 1 % of frames (at least one) as frames per second: their count over their
    // summed time.
    double onePercentLowFPS = 0;
};

// Every histogram of a pass merged into one; the workers' histograms are left as they are.
LatencyHistogram mergedHistograms(std::span<const LatencyHistogram> perWorker);

// Absent when nothing was recorded.
std::optional<LatencyPercentiles> latencyPercentiles(const LatencyHistogram& histogram);
std::optional<FramePercentiles> framePercentiles(const LatencyHistogram& frameTimes);

}  // namespace tallyforge
