#pragma once

#include <functional>
#include <stop_token>

namespace tallyforge {

// The loop of every sustained workload: runs `unit`, then again until `targetSeconds` have passed
// since the call or `stop` is requested, the time looked at first and both only between units, so
// at least one unit always runs. `unit` returns false to end the loop at once (a failure it keeps
// for its caller, or nothing left to measure). Returns the seconds from the call to the end of the
// loop, read once more after it, at least 1e-6.
// When the calling thread has a counters board (counters_board.h), every unit that returned true
// counts there as one unit and one item, on slot 0, and the span's start and end are noted.
double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit);

}  // namespace tallyforge
