#pragma once

#include "platform/counters_board.h"

namespace tallyforge {

// The timed span of a loop with one member that keeps its own time (a storage series, an OpenCL
// run, a scene's frames) on a counters board: the board is opened for one member, told the span
// is about to begin when this is made (before the caller reads its start time), then its start
// and end. Without a board it writes nowhere. Made, used and ended on one thread.
class SoloSpan {
public:
    // The current thread's board.
    SoloSpan() noexcept;
    explicit SoloSpan(CountersBoard* board) noexcept;
    // Ends a span still open at the monotonic clock's time.
    ~SoloSpan();
    SoloSpan(const SoloSpan&) = delete;
    SoloSpan& operator=(const SoloSpan&) = delete;
    SoloSpan(SoloSpan&&) = delete;
    SoloSpan& operator=(SoloSpan&&) = delete;

    // Seconds on the monotonic clock.
    void began(double seconds) noexcept;
    // Only the first call after began() counts.
    void ended(double seconds) noexcept;
    CounterPen& pen() noexcept { return pen_; }

private:
    CountersBoard* board_;
    CounterPen pen_;
    bool open_ = false;
};

}  // namespace tallyforge
