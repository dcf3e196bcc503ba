#pragma once

// A kept run's timelines as the compact tables `history show RUN --timeline` prints: one table
// per benchmark, one row per sample, only the channels the run has.

#include <span>
#include <string>

#include "run/run_timelines.h"

namespace tallyforge::cli {

// "" when no result has a timeline.
std::string timelinesText(std::span<const ResultTimeline> timelines);

}  // namespace tallyforge::cli
