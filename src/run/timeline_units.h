#pragma once

// What one count on a pass's counters board is worth in the benchmark's own figure, so the
// timeline's rate reads in the unit the result is shown in. One row per benchmark that counts
// its work into the board; the others have no rate channel.

#include <optional>
#include <string_view>

#include "model/benchmark_id.h"

namespace tallyforge {

struct TimelineUnit {
    std::string_view unit;  // "units/s", "MB/s", ...
    double unitsPerCount = 1.0;
};

// Absent for a benchmark whose counted items do not make its figure.
std::optional<TimelineUnit> timelineUnit(BenchmarkID id);

}  // namespace tallyforge
