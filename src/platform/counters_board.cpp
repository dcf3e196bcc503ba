/*
 * Collects per-member work counts that another thread can add up while a loop runs, without locks.
 * A loop finds its board through a thread-local pointer, then calls openFor, spanBeginning,
 * spanBegan and, after its members finish, spanEnded. Members write only to their own slots, which
 * totals sums.
 */
#include "platform/counters_board.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "platform/processors.h"

namespace tallyforge {
namespace {

thread_local CountersBoard* current = nullptr;

// The floor of 1 matters because hardware_concurrency may return 0.
int processorSlots() {
    return std::max({activeProcessorCount(), static_cast<int>(std::thread::hardware_concurrency()), 1});
}

}  // namespace

CountersBoard::CountersBoard() : CountersBoard(processorSlots()) {}

// slots_ is declared before members_, so the array gets the clamped size: 0 or -3 gives one slot.
CountersBoard::CountersBoard(int size)
    : slots_(std::max(size, 1)),
      members_(std::make_unique<MemberCounters[]>(static_cast<std::size_t>(slots_))) {}

CountersBoard::~CountersBoard() = default;

void CountersBoard::openFor(int members) noexcept {
    if (members > slots_) incomplete_.store(true, std::memory_order_relaxed);
}

MemberCounters* CountersBoard::member(int slot) noexcept {
    if (slot < 0 || slot >= slots_) return nullptr;
    return &members_[static_cast<std::size_t>(slot)];
}

void CountersBoard::spanBeginning() noexcept {
    if (spanListener_) spanListener_(true);
}

void CountersBoard::spanBegan(double seconds) noexcept {
    spanEnd_.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    spanStart_.store(seconds, std::memory_order_relaxed);
}

// The end is stored before the listener runs, so a listener calling totals() sees it.
void CountersBoard::spanEnded(double seconds) noexcept {
    spanEnd_.store(seconds, std::memory_order_relaxed);
    if (spanListener_) spanListener_(false);
}

// Not an atomic snapshot: members may keep counting between two loads.
CountersTotals CountersBoard::totals() const noexcept {
    CountersTotals sum;
    for (int slot = 0; slot < slots_; ++slot) {
        const MemberCounters& counters = members_[static_cast<std::size_t>(slot)];
        sum.units += counters.units.load(std::memory_order_relaxed);
        sum.items += counters.items.load(std::memory_order_relaxed);
    }
    sum.incomplete = incomplete_.load(std::memory_order_relaxed);
    sum.spanStart = spanStart_.load(std::memory_order_relaxed);
    sum.spanEnd = spanEnd_.load(std::memory_order_relaxed);
    return sum;
}

CountersBoard* currentCountersBoard() noexcept {
    return current;
}

// Saving the old pointer lets scopes nest; they must end in reverse order, on the same thread.
CountersBoardScope::CountersBoardScope(CountersBoard* board) noexcept : previous_(current) {
    current = board;
}

CountersBoardScope::~CountersBoardScope() {
    current = previous_;
}

}  // namespace tallyforge
