#pragma once

#include <functional>
#include <stop_token>

namespace tallyforge {

// The loop of every sustained workload: runs `unit`, then again until `targetSeconds` have passed
// since the call or `stop` is requested, the time looked at first and both only between units, so
// at least one unit always runs. `unit` returns false to end the loop at once (a failure it keeps
// for its caller, or nothing left to measure). Returns the seconds from the call to the end of the
// loop, read once more after it, at least 1e-6.
double runTimedLoop(const std::stop_token& stop, double targetSeconds, const std::function<bool()>& unit);

}  // namespace tallyforge
