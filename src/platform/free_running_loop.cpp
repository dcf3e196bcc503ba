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

namespace tallyforge {
namespace {

// Items in flight at once. A member whose unit belongs to an item this far ahead of the oldest
// incomplete one waits for it (the one wait left, met only when a member stalls for this many items).
constexpr std::int64_t ringItems = 1024;
constexpr std::uint32_t abandonedLap = 0xFFFFFFFFu;

// One item in flight: its units' words folded so far and how many of them are done. `lap` says
// which of the items sharing this place it holds (item / ringItems).
struct alignas(64) ItemPlace {
    std::atomic<std::uint32_t> lap{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::uint64_t> folded{0};
};

class Loop {
public:
    Loop(const std::stop_token& stop, const TimedSpan& span, UnitGrouping grouping,
         const FreeRunningUnit& unit)
        : stop_(stop), span_(span), grouping_(grouping), unit_(unit) {
        if (grouping_.unitsPerItem > 1) ring_ = std::make_unique<ItemPlace[]>(ringItems);
    }

    void start(double now) {
        start_ = now;
        lastEnd_.store(now);
    }

    void member(int slot) {
        const std::int64_t perItem = grouping_.unitsPerItem;
        bool ending = false;  // the deadline had passed or a stop was asked for after this member's last unit
        for (;;) {
            if (halted_.load(std::memory_order_relaxed)) return;
            // Past the end a member only helps the first item to completion.
            if (ending && (firstCounted_.load(std::memory_order_acquire) ||
                           next_.load(std::memory_order_relaxed) >= perItem)) {
                return;
            }
            const std::int64_t number = next_.fetch_add(1, std::memory_order_relaxed);
            if (span_.unitLimit && number >= *span_.unitLimit) return;
            if (ending && number >= perItem) return;
            Expected<std::uint64_t, Failure> word = runUnit(number, slot);
            if (!word) return fail(std::move(word.error()));
            const double now = span_.clock();
            const bool late = now - start_ >= span_.targetSeconds;
            if (const std::optional<std::uint64_t> item = complete(number, *word)) {
                count(number / perItem, *item, now, late);
            }
            ending = late || stop_.stop_requested();
        }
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
    Expected<std::uint64_t, Failure> runUnit(std::int64_t number, int slot) noexcept {
        try {
            return unit_(number, slot);
        } catch (const std::exception& error) {
            return unexpected(Failure(error.what()));
        } catch (...) {
            return unexpected(Failure("a unit of work threw"));
        }
    }

    // The item's word once `number` was its last unit to finish; nothing while units are missing.
    std::optional<std::uint64_t> complete(std::int64_t number, std::uint64_t word) {
        const std::int64_t perItem = grouping_.unitsPerItem;
        if (perItem <= 1) return word;
        const std::int64_t item = number / perItem;
        ItemPlace& place = ring_[static_cast<std::size_t>(item % ringItems)];
        const auto lap = static_cast<std::uint32_t>(item / ringItems);
        for (std::uint32_t held = place.lap.load(std::memory_order_acquire); held != lap;
             held = place.lap.load(std::memory_order_acquire)) {
            if (halted_.load(std::memory_order_acquire)) return std::nullopt;
            waitWhileEquals(place.lap, held);
        }
        if (grouping_.fold == UnitFold::exclusiveOr) {
            place.folded.fetch_xor(word, std::memory_order_relaxed);
        } else {
            place.folded.fetch_add(word, std::memory_order_relaxed);
        }
        // acq_rel: the last unit sees every other unit's word folded in before their counts.
        if (place.done.fetch_add(1, std::memory_order_acq_rel) + 1 != perItem) return std::nullopt;
        const std::uint64_t folded = place.folded.load(std::memory_order_relaxed);
        place.folded.store(0, std::memory_order_relaxed);
        place.done.store(0, std::memory_order_relaxed);
        place.lap.store(lap + 1, std::memory_order_release);
        place.lap.notify_all();
        return folded;
    }

    // The first item always counts, also after the deadline, so that every run has one.
    void count(std::int64_t item, std::uint64_t word, double now, bool late) {
        if (late && item != 0) return;
        items_.fetch_add(1, std::memory_order_relaxed);
        checksum_.fetch_xor(word, std::memory_order_relaxed);
        double last = lastEnd_.load(std::memory_order_relaxed);
        while (now > last && !lastEnd_.compare_exchange_weak(last, now, std::memory_order_relaxed)) {
        }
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
    double start_ = 0;
    std::unique_ptr<ItemPlace[]> ring_;

    alignas(64) std::atomic<std::int64_t> next_{0};
    alignas(64) std::atomic<std::int64_t> items_{0};
    std::atomic<bool> firstCounted_{false};
    std::atomic<std::uint64_t> checksum_{0};
    std::atomic<double> lastEnd_{0};
    alignas(64) std::atomic<bool> halted_{false};
    std::mutex failureMutex_;  // taken only on a failure
    std::optional<Failure> failure_;
};

}  // namespace

FreeRunningResult runFreeRunningLoop(WorkerTeam& team, const std::stop_token& stop, const TimedSpan& span,
                                     UnitGrouping grouping, const FreeRunningUnit& unit) {
    requireThat(grouping.unitsPerItem >= 1, "free-running loop", "at least one unit per item");
    TimedSpan resolved = span;
    if (!resolved.clock) resolved.clock = monotonicSeconds;
    Loop loop(stop, resolved, grouping, unit);
    loop.start(resolved.clock());
    team.run([&](int slot) { loop.member(slot); });
    return loop.result();
}

FreeRunningResult runFixedUnits(WorkerTeam& team, std::int64_t units, UnitGrouping grouping,
                                const FreeRunningUnit& unit) {
    TimedSpan span;
    span.targetSeconds = std::numeric_limits<double>::infinity();
    span.unitLimit = units;
    return runFreeRunningLoop(team, std::stop_token(), span, grouping, unit);
}

}  // namespace tallyforge
