#pragma once

#include <chrono>
#include <optional>

namespace tallyforge::gpu {

// When the scene's next frame may start, for at most `framesPerSecond` frames a second on a fixed
// grid: frames that start a little late keep the grid, so the rate drifts neither with the timer's
// granularity nor with its lateness; a frame later than half a period restarts the grid half a
// period after itself, so a stall is not made up after it (no two frames closer than half a
// period), while a device slower than the cap still draws back to back. 0 frames a second: unpaced.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double framesPerSecond);

    // How long from `now` until the next frame may start (zero when it may start now).
    Clock::duration wait(Clock::time_point now) const;
    // The same for a timer of whole milliseconds: rounded up, so it never fires before the frame
    // may start (cut short, it would let the scene run above its rate).
    int waitMilliseconds(Clock::time_point now) const;
    // A frame starts at `now`, no earlier than wait() allowed.
    void started(Clock::time_point now);

private:
    Clock::duration period_;
    std::optional<Clock::time_point> next_;
};

}  // namespace tallyforge::gpu
