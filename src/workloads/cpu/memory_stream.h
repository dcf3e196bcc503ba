#pragma once

#include <cstddef>
#include <stop_token>

#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

// Bytes counted per element and pass (two arrays read, one written), and the standard array size.
inline constexpr std::size_t memoryStreamBytesPerElement = 12;
inline constexpr std::size_t memoryStreamElements = 16'000'000;

// "Memory Stream": a single-threaded stream triad C = A + B * s over three arrays of `elements`
// floats, A and C exchanging roles after every pass, until `targetSeconds` have passed or `stop`
// is requested (looked at only between passes). Reports decimal GB/s counting 12 bytes per element
// and pass. Status ok, also when stopped early; failed when the arrays cannot be allocated.
BenchmarkOutcome runMemoryStream(std::stop_token stop, double targetSeconds = 12.0,
                                 std::size_t elements = memoryStreamElements);

}  // namespace tallyforge::BenchmarkRunner
