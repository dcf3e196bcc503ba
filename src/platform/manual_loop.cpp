#include "platform/manual_loop.h"

namespace tallyforge {

ManualLoop::ManualLoop(WallTime origin) : origin_(origin), queue_([this] { return virtualNow_; }) {}

WallTime ManualLoop::now() const {
    return origin_ + std::chrono::duration_cast<WallTime::duration>(virtualNow_);
}

void ManualLoop::advance(std::chrono::nanoseconds span) {
    const auto target = virtualNow_ + span;
    queue_.runPosted();
    for (;;) {
        const auto due = queue_.nextDue();
        if (!due || *due > target) break;
        if (*due > virtualNow_) virtualNow_ = std::chrono::duration_cast<std::chrono::nanoseconds>(*due);
        queue_.fireOneDue(virtualNow_);
        queue_.runPosted();
    }
    virtualNow_ = target;
    queue_.runPosted();
}

bool ManualLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        queue_.runPosted();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        queue_.waitForWork(deadline);
    }
}

}  // namespace tallyforge
