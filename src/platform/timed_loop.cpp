/*
 * Repeats a unit of work until time, a stop request or the unit itself ends the loop, reporting to
 * the thread's counters board if there is one. The plain form wraps its unit in a lambda that
 * counts one item and runs through the counted form.
 */
#include "platform/timed_loop.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/unit_timings.h"

namespace tallyforge {

double runCountedTimedLoop(const std::stop_token& stop, double targetSeconds,
                           const std::function<bool(CounterPen& pen)>& unit, LatencyHistogram* unitTimes) {
    CountersBoard* board = currentCountersBoard();
    if (board != nullptr) board->openFor(1);
    CounterPen pen(board != nullptr ? board->member(0) : nullptr);
    if (board != nullptr) board->spanBeginning();
    const double start = monotonicSeconds();
    if (board != nullptr) board->spanBegan(start);
    double previous = start;
    while (unit(pen)) {
        pen.unitDone();
        const double now = monotonicSeconds();
        if (unitTimes != nullptr) unitTimes->record(elapsedNanoseconds(previous, now));
        previous = now;
        // With a target of 1.0 and units of 0.4 s, the loop ends after the third, at about 1.2 s.
        if (now - start >= targetSeconds) break;
        if (stop.stop_requested()) break;
    }
    const double elapsed = std::max(monotonicSeconds() - start, 1e-6);
    // Uses the floored elapsed time, so the board's span matches the returned value.
    if (board != nullptr) board->spanEnded(start + elapsed);
    return elapsed;
}

double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit,
                    LatencyHistogram* unitTimes) {
    return runCountedTimedLoop(
        stop, targetSeconds,
        [&unit](CounterPen& pen) {
            if (!unit()) return false;
            pen.itemCounted();
            return true;
        },
        unitTimes);
}

}  // namespace tallyforge
