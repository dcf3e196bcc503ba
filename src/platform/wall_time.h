#pragma once

#include <chrono>

namespace tallyforge {

// A point in wall-clock time, as stamped on readings, summaries and the loops' now().
using WallTime = std::chrono::system_clock::time_point;

}  // namespace tallyforge
