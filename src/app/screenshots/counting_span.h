#pragma once

// A timed span that counts its work into the pass's counters board as a workload does, so the
// pass keeps a real timeline of a few samples: for the screenshots and the tests that open one.

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdint>

#include "platform/counters_board.h"

namespace tallyforge::app::samples {

// Counts one item every `pauseMicroseconds` for `milliseconds`; false when the pass has no board.
inline bool countIntoBoard(int milliseconds, unsigned long pauseMicroseconds) {
    CountersBoard* board = currentCountersBoard();
    if (board == nullptr) return false;
    board->openFor(1);
    MemberCounters* slot = board->member(0);
    board->spanBeginning();
    board->spanBegan(0);
    QElapsedTimer timer;
    timer.start();
    std::int64_t items = 0;
    while (timer.elapsed() < milliseconds) {
        slot->items.store(++items, std::memory_order_relaxed);
        QThread::usleep(pauseMicroseconds);
    }
    board->spanEnded(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return true;
}

}  // namespace tallyforge::app::samples
