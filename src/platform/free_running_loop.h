#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>

#include "platform/expected.h"
#include "platform/failure.h"
#include "platform/latency_histogram.h"
#include "platform/worker_team.h"

namespace tallyforge {

// How the words of one item's units are combined into the item's word.
enum class UnitFold { exclusiveOr, wrappingSum };

// The timed loop of the multi-core workloads. Every member of a team runs free: it takes the next
// unit number (0, 1, 2 ...) from a shared counter, runs the unit and looks at the clock and the stop
// flag after it; no member ever waits for another while the span lasts. Units are grouped into items
// of `unitsPerItem` consecutive numbers (a frame of rows; 1 where each unit counts on its own). An
// item counts when its last unit is done, provided that happens before the deadline; a unit of a
// later item may finish before an earlier item is complete.
struct UnitGrouping {
    std::int64_t unitsPerItem = 1;  // at least 1
    UnitFold fold = UnitFold::exclusiveOr;
    // Consecutive unit numbers a member takes from the counter at once (at least 1), for units
    // so short that every member taking them one by one would queue on the counter itself.
    std::int64_t unitsPerClaim = 1;
};

// The span a workload is timed over. Workloads take the target time; tests also the rest.
struct TimedSpan {
    double targetSeconds = 0;
    // No unit at or beyond this number is taken: a fixed amount of work, for reference checksums.
    std::optional<std::int64_t> unitLimit;
    // Seconds on a monotonic clock; the default is the system's. Tests pass a fake.
    std::function<double()> clock;
    // When given (one histogram per team member, or more), every counted item's time goes into
    // the histogram of the member that completed it: from the start of the item's first unit (the
    // clock read that ended the member's unit before it) to the end of its last. No clock read is
    // added; the one write more per item lands on the item's place, which its hand-off writes anyway.
    std::span<LatencyHistogram> itemTimes;
};

struct FreeRunningResult {
    std::int64_t items = 0;  // items counted
    // XOR of the counted items' words: the witness that keeps the work from being optimised away,
    // nothing more. It is no known answer: a timed run counts as many items as the time allows,
    // so its value depends on the count (equal words cancel in pairs); only a fixed amount of work
    // (runFixedUnits) gives a value to compare.
    std::uint64_t checksum = 0;
    double elapsed = 1e-6;           // from the start to the end of the last counted item, at least 1e-6
    std::optional<Failure> failure;  // the first unit that failed or threw; the counts are then moot
};

// unit(number, slot) -> the unit's word. `slot` is the running member's (0 .. team.size()-1), so
// per-thread scratch can live in an array indexed by it.
using FreeRunningUnit = std::function<Expected<std::uint64_t, Failure>(std::int64_t unit, int slot)>;

// Runs `unit` on every member of `team` from one start time until the deadline or a stop:
// - a member ends after the unit during which the deadline passed or a stop was requested;
// - an item whose last unit ends at or after the deadline is not counted, except the first item
//   (units 0 .. unitsPerItem-1), which always counts: members past the end go on with its units
//   until it is complete, and take no unit of a later item;
// - items still incomplete when the members end are dropped: their units' work is not counted;
// - the elapsed time is the clock read after the last counted item's last unit.
// When the calling thread has a counters board (counters_board.h), each member shows its units
// and counted items there as it goes, on its own slot, and the span's start and end are noted.
// Returns after every member has finished its last unit (that join lies outside the span).
FreeRunningResult runFreeRunningLoop(WorkerTeam& team, const std::stop_token& stop, const TimedSpan& span,
                                     UnitGrouping grouping, const FreeRunningUnit& unit);

// Exactly `units` units on the team, deaf to any stop and to the time: a warm-up, or a reference.
// It writes no counters board: it is no timed span.
FreeRunningResult runFixedUnits(WorkerTeam& team, std::int64_t units, UnitGrouping grouping,
                                const FreeRunningUnit& unit);

}  // namespace tallyforge
