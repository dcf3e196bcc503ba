#pragma once

// Writing a finished run, with nothing lost when the history cannot take it: the run's JSON is
// then saved in a rescue file, which `history import` adds later.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "history/run_history.h"

namespace tallyforge::history {

struct RecordReport {
    std::optional<Added> added;                       // the run is in the history
    std::optional<Error> error;                       // why it is not
    std::optional<std::filesystem::path> rescueFile;  // where its JSON went instead
    std::string rescueProblem;                        // why even that failed
    std::string history;                              // the location, as shown
    // One line for the user: where the run went.
    std::string message() const;
};

// Opens the history at `location`, adds the run and closes it again. On any failure the run's
// JSON is rescued (rescueRun).
RecordReport recordRun(const Location& location, const RunEntry& entry, const Options& options = {});

// The report of a run that `why` kept out of the history: its JSON `text` in a new file in the
// location's rescue directory, else (no location, or no room there) in the user's temporary
// directory.
RecordReport rescueRun(const Location* location, std::string_view text, Error why);

// A new file "<name>.rescue-<UTC time>-<8 hex>.json" in `directory` (created when missing),
// mode 0600, written completely and synchronized, never replacing anything; its path, or why not.
Expected<std::filesystem::path, std::string> writeRescueFile(const std::filesystem::path& directory,
                                                             std::string_view name, std::string_view text);

}  // namespace tallyforge::history
