#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/wall_time.h"

namespace tallyforge {

// A running timer; destroying the handle stops it, and no callback runs after that.
class Timer {
public:
    virtual ~Timer() = default;
};
using TimerHandle = std::unique_ptr<Timer>;

// The user-interface thread as the engine sees it. The app implements it on Qt's event loop,
// the CLI on its own loop, tests on a loop with virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Safe from any thread: runs `step` on the loop's thread after everything posted before it.
    virtual void post(std::function<void()> step) = 0;
    // Loop thread only. Fires every `period` until the handle is destroyed.
    virtual TimerHandle startRepeatingTimer(std::chrono::nanoseconds period, std::function<void()> tick) = 0;
    // Loop thread only. Fires once after `delay` unless the handle is destroyed first.
    virtual TimerHandle startOneShotTimer(std::chrono::nanoseconds delay, std::function<void()> fire) = 0;
};

// Wall time as the loop sees it (virtual in tests).
class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
};

// Converts seconds to the scheduler's duration type.
inline std::chrono::nanoseconds secondsToDuration(double seconds) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace tallyforge
