#pragma once

// A timeline's stored form: one compact columnar object per result, which the run report will
// put beside the result's score (and so the card and the history keep it), and which the run
// document, `history show --timeline` and the timeline view read back. Minified, a whole
// suite's timelines stay within 64 KB.
//
//   {"t":[0,0.25,...],"rate":[null,1520,...],"unit":"units/s","clockMean":[3912,...],...}
//
// "t" (seconds) and "unit" are always there; a channel's key ("rate", "clockMean", "clockMin",
// "clockMax" in MHz, "cpuC", "gpuC", "watts", "busy", "steal" in %) only when some sample has
// it, with null where a sample does not. Values are rounded to what a reading can tell: milliseconds,
// three significant digits for rates and watts, whole MHz, 0.1 C, 0.1 %.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/expected.h"
#include "run/timeline.h"

namespace tallyforge {

nlohmann::ordered_json timelineJSON(const Timeline& timeline);

// The timeline in `value`; keys it does not know are ignored, so a later writer's channels do
// not break this reader. The error is one line ("\"clockMean\" has 3 values for 4 times").
Expected<Timeline, std::string> timelineFromJSON(const nlohmann::json& value);

}  // namespace tallyforge
