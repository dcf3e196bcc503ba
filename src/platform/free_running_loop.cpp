#include "platform/free_running_loop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/check.h"
#include "platform/clock.h"
#include "platform/counters_board.h"
#include "platform/unit_timings.h"

namespace tallyforge {
namespace {

// Items in flight at once. A member handing over its share of an item this far ahead of the
// oldest incomplete one waits for it: the one wait left, met only when a member stalls for this
// many items. Items left incomplete at the end never make anyone wait: once the end is seen the
// counter moves on by at most one claim per member, far fewer units than this many items.
constexpr std::int64_t ringItems = 1024;
constexpr std::uint32_t abandonedLap = 0xFFFFFFFFu;

// One item in flight: its units' words folded so far, how many of them are done and when the
// last of them ended. `lap` says which of the items sharing this place it holds (item / ringItems).
struct alignas(64) ItemPlace {
    std::atomic<std::uint32_t> lap{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::uint64_t> folded{0};
    std::atomic<double> end{0};
    std::atomic<double> start{std::numeric_limits<double>::infinity()};  // kept only when items are timed
};

// A member's own share of the item its units belong to, handed to the item's place in one go
// when its units move on to another item: the shared place is touched once per member and item,
// not once per unit.
struct Share {
    std::int64_t item = -1;
    std::int64_t done = 0;
    std::uint64_t folded = 0;
    double start = 0;  // the clock read before the share's first unit
    double end = 0;
};

// The items one member has counted, added to the loop's totals once, when the member ends: no
// shared counter is written after every unit. Its pen shows them to a sampler as they grow, on
// the member's own line of the pass's board.
struct Tally {
    Tally(MemberCounters* slot, LatencyHistogram* itemTimes) : pen(slot), times(itemTimes) {}
    std::int64_t items = 0;
    std::uint64_t checksum = 0;
    double lastEnd = 0;
    CounterPen pen;
    LatencyHistogram* times;  // this member's own, or null
};

void raiseTo(std::atomic<double>& value, double candidate) {
    double seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void lowerTo(std::atomic<double>& value, double candidate) {
    double seen = value.load(std::memory_order_relaxed);
    while (candidate < seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

// The counters written all through the span sit on cache lines of their own, padding and all.
class Loop {  // NOLINT(clang-analyzer-optin.performance.Padding)
public:
    Loop(const std::stop_token& stop, const TimedSpan& span, UnitGrouping grouping,
         const FreeRunningUnit& unit, CountersBoard* board)
        : stop_(stop),
          span_(span),
          grouping_(grouping),
          unit_(unit),
          board_(board),
          timed_(!span.itemTimes.empty()) {
        if (grouping_.unitsPerItem > 1) ring_ = std::make_unique<ItemPlace[]>(ringItems);
    }

    void start(double now) {
        start_ = now;
        lastEnd_.store(now);
    }

    void member(int slot) {
        const auto place = static_cast<std::size_t>(slot);
        Tally tally(board_ != nullptr ? board_->member(slot) : nullptr,
                    place < span_.itemTimes.size() ? &span_.itemTimes[place] : nullptr);
        tally.lastEnd = start_;
        work(slot, tally);
        items_.fetch_add(tally.items, std::memory_order_relaxed);
        checksum_.fetch_xor(tally.checksum, std::memory_order_relaxed);
        raiseTo(lastEnd_, tally.lastEnd);
    }

    FreeRunningResult result() {
        FreeRunningResult out;
        out.items = items_.load();
        out.checksum = checksum_.load();
        out.elapsed = std::max(lastEnd_.load() - start_, 1e-6);
        if (halted_.load()) {
            std::lock_guard lock(failureMutex_);
            out.failure = failure_;
        }
        return out;
    }

private:
    void work(int slot, Tally& tally) {
        const std::int64_t perItem = grouping_.unitsPerItem;
        const std::int64_t perClaim = grouping_.unitsPerClaim;
        Share share;
        double previousEnd = start_;  // the clock read that ended this member's last unit
        std::int64_t number = 0;
        std::int64_t claimEnd = 0;
        bool ending = false;  // the deadline had passed or a stop was asked for after this member's last unit
        for (;;) {
            if (halted_.load(std::memory_order_relaxed)) return;
            // Past the end a member only helps the first item to completion.
            if (ending) {
                const std::int64_t upcoming =
                    number < claimEnd ? number : next_.load(std::memory_order_relaxed);
                if (firstCounted_.load(std::memory_order_acquire) || upcoming >= perItem) break;
            }
            if (number == claimEnd) {
                number = next_.fetch_add(perClaim, std::memory_order_relaxed);
                claimEnd = number + perClaim;
            }
            const std::int64_t unit = number++;
            if (span_.unitLimit && unit >= *span_.unitLimit) break;
            if (ending && unit >= perItem) break;
            if (unit / perItem != share.item) {
                hand(share, tally);
                share = Share{.item = unit / perItem, .start = previousEnd};
            }
            Expected<std::uint64_t, Failure> word = runUnit(unit, slot);
            if (!word) return fail(std::move(word.error()));
            const double end = span_.clock();
            previousEnd = end;
            tally.pen.unitDone();
            share.end = end;
            share.folded =
                grouping_.fold == UnitFold::exclusiveOr ? share.folded ^ *word : share.folded + *word;
            ++share.done;
            if (perItem == 1) {
                hand(share, tally);
                share = Share{};
            }
            ending = end - start_ >= span_.targetSeconds || stop_.stop_requested();
        }
        hand(share, tally);
    }

    Expected<std::uint64_t, Failure> runUnit(std::int64_t number, int slot) noexcept {
        try {
            return unit_(number, slot);
        } catch (const std::exception& error) {
            return unexpected(Failure(error.what()));
        } catch (...) {
            return unexpected(Failure("a unit of work threw"));
        }
    }

    // Adds a member's share to its item, and counts the item if that completed it.
    void hand(const Share& share, Tally& tally) {
        if (share.done == 0) return;
        if (grouping_.unitsPerItem == 1)
            return count(share.item, share.folded, share.start, share.end, tally);
        ItemPlace& place = ring_[static_cast<std::size_t>(share.item % ringItems)];
        const auto lap = static_cast<std::uint32_t>(share.item / ringItems);
        for (std::uint32_t held = place.lap.load(std::memory_order_acquire); held != lap;
             held = place.lap.load(std::memory_order_acquire)) {
            if (halted_.load(std::memory_order_acquire)) return;
            waitWhileEquals(place.lap, held);
        }
        if (grouping_.fold == UnitFold::exclusiveOr) {
            place.folded.fetch_xor(share.folded, std::memory_order_relaxed);
        } else {
            place.folded.fetch_add(share.folded, std::memory_order_relaxed);
        }
        raiseTo(place.end, share.end);
        if (timed_) lowerTo(place.start, share.start);
        // acq_rel: the share that completes the item sees every other share folded in before it.
        if (place.done.fetch_add(share.done, std::memory_order_acq_rel) + share.done !=
            grouping_.unitsPerItem) {
            return;
        }
        const std::uint64_t folded = place.folded.load(std::memory_order_relaxed);
        const double end = place.end.load(std::memory_order_relaxed);
        const double start = place.start.load(std::memory_order_relaxed);
        place.folded.store(0, std::memory_order_relaxed);
        place.done.store(0, std::memory_order_relaxed);
        place.end.store(0, std::memory_order_relaxed);
        if (timed_) place.start.store(std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
        place.lap.store(lap + 1, std::memory_order_release);
        place.lap.notify_all();
        count(share.item, folded, start, end, tally);
    }

    // An item whose last unit ended by `end`. The first item always counts, also after the
    // deadline, so that every run has one.
    void count(std::int64_t item, std::uint64_t word, double start, double end, Tally& tally) {
        if (end - start_ >= span_.targetSeconds && item != 0) return;
        ++tally.items;
        tally.pen.itemCounted();
        if (tally.times != nullptr) tally.times->record(elapsedNanoseconds(start, end));
        tally.checksum ^= word;
        tally.lastEnd = std::max(tally.lastEnd, end);
        if (item == 0) firstCounted_.store(true, std::memory_order_release);
    }

    void fail(Failure why) {
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = std::move(why);
        }
        halted_.store(true, std::memory_order_release);
        // A member waiting for an item place would wait forever for the unit that failed: move
        // every place to a lap nobody holds, so the waiters wake and see the halt.
        if (!ring_) return;
        for (std::int64_t i = 0; i < ringItems; ++i) {
            ring_[static_cast<std::size_t>(i)].lap.store(abandonedLap, std::memory_order_release);
            ring_[static_cast<std::size_t>(i)].lap.notify_all();
        }
    }

    const std::stop_token& stop_;
    const TimedSpan& span_;
    UnitGrouping grouping_;
    const FreeRunningUnit& unit_;
    CountersBoard* board_;
    bool timed_;
    double start_ = 0;
    std::unique_ptr<ItemPlace[]> ring_;
    std::mutex failureMutex_;  // taken only on a failure
    std::optional<Failure> failure_;
    std::atomic<bool> halted_{false};  // read after every unit, written once at most

    // next_ is written all through the span, on a line of its own; the totals once per member.
    alignas(64) std::atomic<std::int64_t> next_{0};
    alignas(64) std::atomic<std::int64_t> items_{0};
    std::atomic<std::uint64_t> checksum_{0};
    std::atomic<double> lastEnd_{0};
    std::atomic<bool> firstCounted_{false};
};

// `board` (may be null) hears every member's running totals and the span's ends.
FreeRunningResult runLoop(WorkerTeam& team, const std::stop_token& stop, const TimedSpan& span,
                          UnitGrouping grouping, const FreeRunningUnit& unit, CountersBoard* board) {
    requireThat(grouping.unitsPerItem >= 1 && grouping.unitsPerClaim >= 1, "free-running loop",
                "at least one unit per item and per claim");
    TimedSpan resolved = span;
    if (!resolved.clock) resolved.clock = monotonicSeconds;
    Loop loop(stop, resolved, grouping, unit, board);
    if (board != nullptr) {
        board->openFor(team.size());
        board->spanBeginning();
    }
    const double start = resolved.clock();
    if (board != nullptr) board->spanBegan(start);
    loop.start(start);
    team.run([&](int slot) { loop.member(slot); });
    FreeRunningResult result = loop.result();
    if (board != nullptr) board->spanEnded(start + result.elapsed);
    return result;
}

}  // namespace

FreeRunningResult runFreeRunningLoop(WorkerTeam& team, const std::stop_token& stop, const TimedSpan& span,
                                     UnitGrouping grouping, const FreeRunningUnit& unit) {
    return runLoop(team, stop, span, grouping, unit, currentCountersBoard());
}

FreeRunningResult runFixedUnits(WorkerTeam& team, std::int64_t units, UnitGrouping grouping,
                                const FreeRunningUnit& unit) {
    TimedSpan span;
    span.targetSeconds = std::numeric_limits<double>::infinity();
    span.unitLimit = units;
    return runLoop(team, std::stop_token(), span, grouping, unit, nullptr);  // no timed span to show
}

}  // namespace tallyforge
