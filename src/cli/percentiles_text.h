#pragma once

// A result's percentiles as the runner prints them under its run table and beside a kept
// timeline, one line per series:
//   "SSD Random read latency p50 0.081 ms, p99 0.43 ms, p99.9 1.9 ms, longest 12.5 ms"
//   "GPU Visual Tour frame time p50 8.33 ms, p99 12.1 ms, longest 20.4 ms, 1 % low 48.2 FPS"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/benchmark_id.h"
#include "run/result_percentiles.h"
#include "run/run_conditions.h"

namespace tallyforge::cli {

// A series with p99.9 is an I/O latency, any other a unit's time.
std::string percentileLine(std::string_view benchmarkTitle, const PercentileSeries& series);

struct ResultPercentiles {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::vector<PercentileSeries> series;
};

// The kept percentiles of each benchmark of `ids` that has any, in that order.
std::vector<ResultPercentiles> percentilesOf(const RunConditionsRecorder& recorder,
                                             const std::vector<BenchmarkID>& ids);

// Every series of every result in order, each line ending in a newline; "" when none has any.
std::string percentilesText(std::span<const ResultPercentiles> results);

}  // namespace tallyforge::cli
