#pragma once

// A whole suite's results over time as a real machine gives them, for the screenshots, the
// timeline window's bench and its tests: every benchmark for its target time at a 250 ms period
// (a few samples late, as on a busy machine), the clock, both temperatures, the other load, the
// percentiles where the unit of work is short, and CPU Multi-Core slowed at 7 s by another
// process taking 40 % of the machine. No power source, as on most machines without RAPL access.

#include <string>
#include <vector>

#include "app/timeline_entries.h"

namespace tallyforge::app::samples {

std::vector<TimelineEntry> suiteTimelines();
// The run JSON the runner would keep for that suite: results, passes and each result's
// "timeline" and "percentiles".
std::string suiteRunText();

}  // namespace tallyforge::app::samples
