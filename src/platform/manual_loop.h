#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/scheduler.h"
#include "platform/timer_queue.h"

namespace tallyforge {

// A loop on virtual time for tests: time moves only through advance(), so timers fire
// deterministically and instantly. Steps posted by real background threads are run by
// runPosted() and waited for by runUntil().
class ManualLoop final : public Scheduler, public Clock {
public:
    // Virtual wall time starts at `origin`.
    explicit ManualLoop(WallTime origin = std::chrono::system_clock::from_time_t(1'800'000'000));

    void post(std::function<void()> step) override { queue_.post(std::move(step)); }
    TimerHandle startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) override {
        return queue_.startRepeatingTimer(period, std::move(tick));
    }
    TimerHandle startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) override {
        return queue_.startOneShotTimer(delay, std::move(fire));
    }
    WallTime now() const override;  // safe from any thread

    // Runs what is posted now (and what that posts), without moving time.
    int runPosted() { return queue_.runPosted(); }
    // Moves virtual time forward by `span`, firing each timer at its own due time in order and
    // running posted steps after each.
    void advance(std::chrono::nanoseconds span);
    void advanceSeconds(double seconds) { advance(secondsToDuration(seconds)); }
    // Runs posted steps, waiting in real time for background threads to post more, until
    // `done` holds (checked after every step and at least every millisecond) or `realTimeout`
    // passes. Virtual time does not move. Returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeout = std::chrono::seconds(20));
    int activeTimerCount() const { return queue_.activeTimerCount(); }
    std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(virtualNow_.load()); }

private:
    WallTime origin_;
    // Atomic because background threads may stamp their results with now().
    std::atomic<std::int64_t> virtualNow_{0};
    TimerQueue queue_;
};

}  // namespace tallyforge
