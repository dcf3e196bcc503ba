#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/scheduler.h"

namespace tallyforge {

// The core shared by the real-time and the virtual-time loops: a thread-safe queue of posted
// steps and a set of timers ordered by due time. It never looks at a clock itself; the owning
// loop passes "now" in, which is what lets tests run every timing rule on virtual time.
class TimerQueue : public Scheduler {
public:
    using Instant = std::chrono::steady_clock::duration;  // time since the loop's origin

    explicit TimerQueue(std::function<Instant()> now);
    ~TimerQueue() override;
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    void post(std::function<void()> step) override;
    TimerHandle startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) override;
    TimerHandle startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) override;

    // Runs every posted step, including those posted meanwhile by the steps themselves.
    // Returns how many ran.
    int runPosted();
    // Fires the earliest timer due at or before `now`, if any; returns whether one fired.
    bool fireOneDue(Instant now);
    // Due time of the earliest timer.
    std::optional<Instant> nextDue() const;
    // Blocks until a step is posted, `deadline` (real time) passes or wake() is called.
    void waitForWork(std::optional<std::chrono::steady_clock::time_point> deadline);
    void wake();
    int activeTimerCount() const;

private:
    struct Entry {
        Instant due;
        std::chrono::nanoseconds period;
        bool repeating;
        std::function<void()> callback;
    };
    class Handle;
    void cancel(std::uint64_t id);

    std::function<Instant()> now_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<std::function<void()>> posted_;
    std::map<std::uint64_t, Entry> timers_;
    std::uint64_t nextID_ = 1;
    bool woken_ = false;
    std::shared_ptr<TimerQueue*> self_;  // handles hold a weak copy, so they outlive the queue safely
};

}  // namespace tallyforge
