#include "platform/timed_loop.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/counters_board.h"

namespace tallyforge {

double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit) {
    CountersBoard* board = currentCountersBoard();
    if (board != nullptr) board->openFor(1);
    CounterPen pen(board != nullptr ? board->member(0) : nullptr);
    if (board != nullptr) board->spanBeginning();
    const double start = monotonicSeconds();
    if (board != nullptr) board->spanBegan(start);
    while (unit()) {
        pen.unitDone();
        pen.itemCounted();
        if (monotonicSeconds() - start >= targetSeconds) break;
        if (stop.stop_requested()) break;
    }
    const double elapsed = std::max(monotonicSeconds() - start, 1e-6);
    if (board != nullptr) board->spanEnded(start + elapsed);
    return elapsed;
}

}  // namespace tallyforge
