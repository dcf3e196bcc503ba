#pragma once

#include <atomic>
#include <chrono>

#include "platform/scheduler.h"
#include "platform/timer_queue.h"

namespace tallyforge {

// A real-time loop for programs without a GUI toolkit (the CLI). The thread that calls run()
// is its user-interface thread.
class EventLoop final : public Scheduler, public Clock {
public:
    EventLoop();

    void post(std::function<void()> step) override { queue_.post(std::move(step)); }
    TimerHandle startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) override {
        return queue_.startRepeatingTimer(period, std::move(tick));
    }
    TimerHandle startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) override {
        return queue_.startOneShotTimer(delay, std::move(fire));
    }
    WallTime now() const override { return std::chrono::system_clock::now(); }

    // Runs posted steps and timers until quit(); returns the code given to quit().
    int run();
    // Safe from any thread.
    void quit(int code = 0);

private:
    std::chrono::steady_clock::time_point origin_;
    TimerQueue queue_;
    std::atomic<bool> quitting_{false};
    std::atomic<int> exitCode_{0};
};

}  // namespace tallyforge
