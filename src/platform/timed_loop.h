#pragma once

#include <functional>
#include <stop_token>

#include "platform/counters_board.h"
#include "platform/latency_histogram.h"

namespace tallyforge {

// The loop of every sustained workload: runs `unit`, then again until `targetSeconds` have passed
// since the call or `stop` is requested, the time looked at first and both only between units, so
// at least one unit always runs. `unit` returns false to end the loop at once (a failure it keeps
// for its caller, or nothing left to measure). Returns the seconds from the call to the end of the
// loop, read once more after it, at least 1e-6.
// When the calling thread has a counters board (counters_board.h), every unit that returned true
// counts there as one unit and one item, on slot 0, and the span's start and end are noted.
// `unitTimes` (may be null) gets the time of every unit that returned true, from the clock read
// that ended the unit before it (or the start) to the one that ended it: no clock read is added.
double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit,
                    LatencyHistogram* unitTimes = nullptr);

// runTimedLoop whose unit counts its own items on the pen it is handed (a GPU's elements as the
// host sees each slice done), so a long unit shows its progress on the board as it goes; every
// call still counts as one unit.
double runCountedTimedLoop(const std::stop_token& stop, double targetSeconds,
                           const std::function<bool(CounterPen& pen)>& unit,
                           LatencyHistogram* unitTimes = nullptr);

}  // namespace tallyforge
