#pragma once

#include <chrono>
#include <cstdint>

namespace tallyforge {

// Monotonic time for timed spans; never goes backwards.
std::uint64_t monotonicNanoseconds();
// monotonicNanoseconds() / 1e9.
double monotonicSeconds();

}  // namespace tallyforge
