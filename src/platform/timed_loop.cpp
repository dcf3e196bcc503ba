/*
 * Repeats a unit of work against the monotonic clock and reports the elapsed time.
 */
#include "platform/timed_loop.h"

#include <algorithm>

#include "platform/clock.h"

namespace tallyforge {

double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit) {
    const double start = monotonicSeconds();
    while (unit()) {
        if (monotonicSeconds() - start >= targetSeconds) break;
        if (stop.stop_requested()) break;
    }
    // The floor keeps a division by the result from dividing by zero.
    return std::max(monotonicSeconds() - start, 1e-6);
}

}  // namespace tallyforge
