/*
 * Reports one self-timed loop to a counters board: construction opens it, then began() and ended()
 * pass on the caller's times.
 */
#include "platform/solo_span.h"

#include "platform/clock.h"

namespace tallyforge {
namespace {

CountersBoard* openedForOne(CountersBoard* board) noexcept {
    if (board != nullptr) board->openFor(1);
    return board;
}

}  // namespace

SoloSpan::SoloSpan() noexcept : SoloSpan(currentCountersBoard()) {}

// board_ is declared before pen_, so the board is already open when member(0) is called.
SoloSpan::SoloSpan(CountersBoard* board) noexcept
    : board_(openedForOne(board)), pen_(board_ != nullptr ? board_->member(0) : nullptr) {
    if (board_ != nullptr) board_->spanBeginning();
}

SoloSpan::~SoloSpan() {
    if (open_) ended(monotonicSeconds());
}

void SoloSpan::began(double seconds) noexcept {
    if (board_ != nullptr) board_->spanBegan(seconds);
    open_ = true;
}

void SoloSpan::ended(double seconds) noexcept {
    // Makes the destructor harmless after an explicit end.
    if (!open_) return;
    open_ = false;
    if (board_ != nullptr) board_->spanEnded(seconds);
}

}  // namespace tallyforge
