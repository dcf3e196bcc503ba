#include "platform/clock.h"

namespace tallyforge {

std::uint64_t monotonicNanoseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double monotonicSeconds() {
    return static_cast<double>(monotonicNanoseconds()) / 1e9;
}

}  // namespace tallyforge
