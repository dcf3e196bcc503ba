#pragma once

#include <cstdint>
#include <stop_token>

#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double metalComputeTargetSeconds = 15.0;
inline constexpr std::uint32_t metalComputeElementCount = 2'097'152;

// The "Metal Compute" benchmark: a transcendental-heavy kernel over `elementCount` vec4 values,
// dispatched again and again, one at a time, until `targetSeconds` have passed or `stop` is
// requested (polled after each dispatch); at least one dispatch runs. Skipped without a GPU
// device; never throws.
BenchmarkOutcome runMetalCompute(std::stop_token stop, double targetSeconds = metalComputeTargetSeconds,
                                 std::uint32_t elementCount = metalComputeElementCount);

}  // namespace tallyforge::BenchmarkRunner
