/*
 * Alternates posted steps with due timers on the calling thread, both timed from origin_, and
 * waits in the queue between rounds.
 */
#include "platform/event_loop.h"

namespace tallyforge {

EventLoop::EventLoop()
    : origin_(std::chrono::steady_clock::now()),
      queue_([this] { return std::chrono::steady_clock::now() - origin_; }) {}

int EventLoop::run() {
    while (!quitting_.load()) {
        queue_.runPosted();
        // One timer per pass, so steps it posted run before the next timer.
        while (!quitting_.load() && queue_.fireOneDue(std::chrono::steady_clock::now() - origin_)) {
            queue_.runPosted();
        }
        if (quitting_.load()) break;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (const auto due = queue_.nextDue()) deadline = origin_ + *due;
        queue_.waitForWork(deadline);
    }
    quitting_ = false;
    return exitCode_.load();
}

void EventLoop::quit(int code) {
    exitCode_ = code;
    // Set after the code, so run() cannot leave with a stale one.
    quitting_ = true;
    queue_.wake();
}

}  // namespace tallyforge
