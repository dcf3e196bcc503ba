#pragma once

#include <cstddef>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double memoryStreamTargetSeconds = 12.0;
// Bytes counted per element and pass (two arrays read, one written), and the standard array size.
inline constexpr std::size_t memoryStreamBytesPerElement = 12;
inline constexpr std::size_t memoryStreamElements = 16'000'000;

// "Memory Stream": a single-threaded stream triad C = A + B * s over three arrays of `elements`
// floats, A and C exchanging roles after every pass, until `targetSeconds` have passed or `stop`
// is requested (looked at only between passes). Reports decimal GB/s counting 12 bytes per element
// and pass. A strided sample of a pass's output is compared with C = A + B x s: the last pass's
// after the span, or every pass's when `check` asks; a difference is a failed outcome. Status ok,
// also when stopped early; failed when the arrays cannot be allocated.
BenchmarkOutcome runMemoryStream(std::stop_token stop, double targetSeconds = memoryStreamTargetSeconds,
                                 std::size_t elements = memoryStreamElements, const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner
