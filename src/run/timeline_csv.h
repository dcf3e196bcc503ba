#pragma once

// The timelines of a run as CSV, for spreadsheets and plotting tools: `history show RUN
// --timeline --csv FILE` will write what this returns. One row per sample, results in the
// order given, an empty field for an absent value.

#include <span>
#include <string>
#include <string_view>

#include "run/timeline.h"

namespace tallyforge {

struct NamedTimeline {
    std::string_view benchmark;  // its title, "CPU Multi-Core"
    const Timeline* timeline = nullptr;
};

// The header row and one row per sample, lines ended by "\r\n" as RFC 4180 has them. Texts are
// quoted where they hold a comma, quote or line break, and a text that a spreadsheet would take
// for a formula (a leading =, +, -, @) is written with a leading apostrophe, since a kept run
// may come from a shared history.
std::string timelinesCSV(std::span<const NamedTimeline> timelines);

}  // namespace tallyforge
