#pragma once

// Keeping a run that completed, for the runner and the app alike: its facts, then the write
// with its rescue, as one line to show the user.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "history/run_entry.h"
#include "platform/wall_time.h"

namespace tallyforge::history {

// The facts of a run that completed at `endedAt`: a new id, this machine, this version.
RunFacts completedRunFacts(WallTime startedAt, WallTime endedAt, bool accuracy);

struct Kept {
    std::string line;     // "Saved in the history as run 12 (...)", or why not and where it went
    bool failed = false;  // not in the history (its JSON is in the rescue file the line names)
};

// Writes `report` (a completed run's JSON with its facts) to the history `history` names
// (--history; else TALLYFORGE_HISTORY, else the default file). Safe from any thread: it opens
// and closes its own connection.
Kept keepRun(const nlohmann::ordered_json& report, const std::optional<std::string>& history,
             std::string_view source);

}  // namespace tallyforge::history
