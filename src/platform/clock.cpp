/*
 * Reads the steady clock as nanoseconds and turns pairs of stamps into spans in seconds.
 */
#include "platform/clock.h"

#include <algorithm>

namespace tallyforge {

std::uint64_t monotonicNanoseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double monotonicSeconds() {
    return static_cast<double>(monotonicNanoseconds()) / 1e9;
}

double timedSeconds(std::uint64_t t0, std::uint64_t t1) {
    // Subtracting doubles makes reversed stamps negative instead of wrapping, so they too become
    // 1e-6.
    return std::max(static_cast<double>(t1) / 1e9 - static_cast<double>(t0) / 1e9, 1e-6);
}

}  // namespace tallyforge
