#pragma once

#include <cstdint>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double metalComputeTargetSeconds = 15.0;
inline constexpr std::uint32_t metalComputeElementCount = 2'097'152;

// The "Metal Compute" benchmark: a transcendental-heavy kernel over `elementCount` vec4 values,
// dispatched again and again, one at a time, until `targetSeconds` have passed or `stop` is
// requested. Each dispatch is submitted in slices of about 50 ms and the stop is looked at before
// every slice, so it is answered promptly also on a slow device; a dispatch cut short is not
// counted, and a run stopped before any dispatch completed is failed ("Metal compute was stopped
// before a dispatch completed."). Otherwise at least one dispatch runs. Skipped without a GPU
// device; never throws. The processor's evaluation of a sample of elements is the known answer:
// after the span one more dispatch over the first elements is compared with it, or every timed
// dispatch when `check` asks; a difference beyond the tolerance is a failed outcome.
BenchmarkOutcome runMetalCompute(std::stop_token stop, double targetSeconds = metalComputeTargetSeconds,
                                 std::uint32_t elementCount = metalComputeElementCount,
                                 const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner
