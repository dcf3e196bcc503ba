#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace tallyforge {

// One member's running totals in the timed loop of a pass, on a cache line of its own. Only that
// member writes them, with relaxed stores and no read-modify-write, so keeping them costs the
// measurement nothing; any thread may read them at any time and sees each figure only grow.
struct alignas(64) MemberCounters {
    std::atomic<std::int64_t> units{0};  // units of work finished
    std::atomic<std::int64_t> items{0};  // items counted towards the score (a unit, a frame, a round)
};

// What a reader sees of a board at one moment.
struct CountersTotals {
    std::int64_t units = 0;
    std::int64_t items = 0;
    // A loop had more members than the board has slots, so these totals miss some of its work
    // and are no figure of the pass.
    bool incomplete = false;
    // The latest timed span's start and end in seconds on the loop's clock (the monotonic clock
    // in every workload); NaN until then.
    double spanStart = std::numeric_limits<double>::quiet_NaN();
    double spanEnd = std::numeric_limits<double>::quiet_NaN();
};

// The counters of one pass's timed loops, one slot per team member, so that a sampler can read
// the work done so far while the pass runs. The loops write it (free_running_loop.h,
// timed_loop.h) when the pass's thread has one (CountersBoardScope); the sampler never wakes,
// locks or waits for a member. Loops of one pass run one after another and add to the same slots.
class CountersBoard {
public:
    // Slots for the largest team this process makes: one per processor it may use, at least.
    CountersBoard();
    explicit CountersBoard(int size);
    CountersBoard(const CountersBoard&) = delete;
    CountersBoard& operator=(const CountersBoard&) = delete;
    CountersBoard(CountersBoard&&) = delete;
    CountersBoard& operator=(CountersBoard&&) = delete;
    ~CountersBoard();

    int size() const noexcept { return slots_; }

    // Called by a loop before its members start (outside the timed span): a team larger than the
    // board leaves the totals incomplete from then on; its extra members write nothing.
    void openFor(int members) noexcept;
    // Member `slot`'s counters, or null past the last slot.
    MemberCounters* member(int slot) noexcept;
    // A loop is about to read its span's start time: the listener hears it now, so whatever it
    // starts (a pass's timeline sampler and its thread) costs the timed span nothing.
    void spanBeginning() noexcept;
    // A loop's timed span began or ended at `seconds`; written by the loop's caller, never by a
    // member. A new span clears the end of the one before.
    void spanBegan(double seconds) noexcept;
    void spanEnded(double seconds) noexcept;
    // Told on the loop caller's thread just before a span's start is read (true) and right after
    // its end is stored (false), so a pass's timeline starts and stops with its timed span. Set
    // before the pass runs, never while it does; the listener must not throw.
    void setSpanListener(std::function<void(bool began)> listener) { spanListener_ = std::move(listener); }

    // The sum over every slot, read with relaxed loads; from any thread.
    CountersTotals totals() const noexcept;

private:
    int slots_;
    std::unique_ptr<MemberCounters[]> members_;
    std::atomic<bool> incomplete_{false};
    std::function<void(bool)> spanListener_;
    std::atomic<double> spanStart_{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<double> spanEnd_{std::numeric_limits<double>::quiet_NaN()};
};

// The board of the pass running on this thread, or null when nobody samples it.
CountersBoard* currentCountersBoard() noexcept;

// Makes `board` the current thread's for its lifetime (null: none), restoring the one before.
class CountersBoardScope {
public:
    explicit CountersBoardScope(CountersBoard* board) noexcept;
    ~CountersBoardScope();
    CountersBoardScope(const CountersBoardScope&) = delete;
    CountersBoardScope& operator=(const CountersBoardScope&) = delete;
    CountersBoardScope(CountersBoardScope&&) = delete;
    CountersBoardScope& operator=(CountersBoardScope&&) = delete;

private:
    CountersBoard* previous_;
};

// A member's pen on its slot of a board: it keeps the member's totals in registers and stores
// them, relaxed, into the slot after every change. Without a slot it writes into a line of its
// own that nobody reads, so the loops need no branch for "nobody samples".
class CounterPen {
public:
    explicit CounterPen(MemberCounters* slot) noexcept
        : slot_(slot != nullptr ? slot : &unread_),
          units_(slot_->units.load(std::memory_order_relaxed)),
          items_(slot_->items.load(std::memory_order_relaxed)) {}
    CounterPen(const CounterPen&) = delete;
    CounterPen& operator=(const CounterPen&) = delete;
    CounterPen(CounterPen&&) = delete;
    CounterPen& operator=(CounterPen&&) = delete;
    ~CounterPen() = default;

    void unitDone() noexcept { slot_->units.store(++units_, std::memory_order_relaxed); }
    void itemCounted() noexcept { slot_->items.store(++items_, std::memory_order_relaxed); }
    void itemsCounted(std::int64_t count) noexcept {
        items_ += count;
        slot_->items.store(items_, std::memory_order_relaxed);
    }

private:
    MemberCounters unread_;
    MemberCounters* slot_;
    std::int64_t units_;
    std::int64_t items_;
};

}  // namespace tallyforge
