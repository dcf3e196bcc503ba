/*
 * Drives a timer queue from a counter of virtual nanoseconds that only advance() changes, while
 * runUntil() waits in real time for posted steps.
 */
#include "platform/manual_loop.h"

#include <algorithm>

namespace tallyforge {

ManualLoop::ManualLoop(WallTime origin) : origin_(origin), queue_([this] { return elapsed(); }) {}

WallTime ManualLoop::now() const {
    return origin_ + std::chrono::duration_cast<WallTime::duration>(elapsed());
}

void ManualLoop::advance(std::chrono::nanoseconds span) {
    const auto target = elapsed() + span;
    // Runs at the old time, so timers started by these steps can still fire within this span.
    queue_.runPosted();
    for (;;) {
        const auto due = queue_.nextDue();
        if (!due || *due > target) break;
        const auto dueNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(*due);
        // Never moves time back for an overdue timer. From 0 with timers at 3 s and 5 s, advancing
        // 4 s fires the first at 3 s and ends at 4 s.
        if (dueNanos > elapsed()) virtualNow_ = dueNanos.count();
        queue_.fireOneDue(elapsed());
        queue_.runPosted();
    }
    virtualNow_ = target.count();
    queue_.runPosted();
}

bool ManualLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        queue_.runPosted();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Wake on every post, and poll as well: `done` may watch state that is not posted.
        queue_.waitForWork(std::min(deadline, now + std::chrono::milliseconds(1)));
    }
}

}  // namespace tallyforge
