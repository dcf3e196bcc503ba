#pragma once

// A pass's unit timings (platform/unit_timings.h) as the percentiles its result keeps: each
// series' workers merged, read as its kind says (I/O latencies with p99.9, shown frames with
// their "1 % low" frame rate). A series that recorded nothing is left out.

#include <vector>

#include "platform/unit_timings.h"
#include "run/result_percentiles.h"

namespace tallyforge {

std::vector<PercentileSeries> percentileSeries(const UnitTimings& timings);

}  // namespace tallyforge
