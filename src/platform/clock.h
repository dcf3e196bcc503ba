#pragma once

#include <chrono>
#include <cstdint>

namespace tallyforge {

// Monotonic time for timed spans; never goes backwards.
std::uint64_t monotonicNanoseconds();
// monotonicNanoseconds() / 1e9.
double monotonicSeconds();
// The seconds of a timed step from stamp t0 to stamp t1 (both monotonicNanoseconds()), each
// stamp converted to seconds before the subtraction, and at least 1e-6.
double timedSeconds(std::uint64_t t0, std::uint64_t t1);

}  // namespace tallyforge
