#pragma once

// What the timeline window shows of a run: each finished benchmark's timeline and percentiles,
// taken from the store's records of this session or from a kept run's JSON. A result without a
// timeline is left out; a run written before timelines were kept has none.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/expected.h"
#include "run/result_percentiles.h"
#include "run/run_conditions.h"
#include "run/timeline.h"

namespace tallyforge::app {

struct TimelineEntry {
    BenchmarkID id = BenchmarkID::cpuInteger;
    Timeline timeline;
    std::vector<PercentileSeries> percentiles;
};

// The records' results that have a timeline, in catalog order.
std::vector<TimelineEntry> timelineEntries(const std::map<BenchmarkID, ResultRecord>& records);

// The results of the run in `text` that keep a timeline, in the file's order; a timeline or
// percentiles that do not read leave that result out or without percentiles. The error is one
// line, as the run document's.
Expected<std::vector<TimelineEntry>, std::string> timelineEntries(std::string_view text);

}  // namespace tallyforge::app
