#pragma once

// The percentiles a result shows beside its score, as the run JSON keeps them: one series per
// kind of short unit of work of its latest ok pass ("read" and "write" for SSD Random's 4 KiB
// I/Os, "frame" for frame times). In the result's JSON:
//
//   "percentiles":[{"name":"read","count":812345,"p50Ms":0.081,"p99Ms":0.43,"p999Ms":1.9,
//                   "longestMs":12.5},{"name":"frame","count":900,...,"onePercentLowFPS":41.2}]
//
// "p999Ms" only for I/O latencies and "onePercentLowFPS" only for the GPU Visual Tour. A result
// without short units has no key (older runs neither).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/expected.h"

namespace tallyforge {

struct PercentileSeries {
    std::string name;         // "read", "write", "frame"
    std::uint64_t count = 0;  // units measured
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    std::optional<double> p999Milliseconds;
    double longestMilliseconds = 0;
    std::optional<double> onePercentLowFPS;
    friend bool operator==(const PercentileSeries&, const PercentileSeries&) = default;
};

// Figures rounded to three significant digits.
nlohmann::ordered_json percentilesJSON(const std::vector<PercentileSeries>& series);

// The series in `value` (a list); keys it does not know are ignored. The error is one line
// ("percentiles[1] has no \"p50Ms\"").
Expected<std::vector<PercentileSeries>, std::string> percentilesFromJSON(const nlohmann::json& value);

}  // namespace tallyforge
