#pragma once

// `tallyforge-cli history`: the kept runs. Lists them (this machine's by default, newest first),
// shows one, and imports run JSON files, result cards and rescue files.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_file.h"
#include "platform/expected.h"

namespace tallyforge::cli {

// The arguments after "history". 0; 1 when the history cannot be read or an import failed
// there; 2 with one line on `err` for bad arguments, an unknown run or a file that is not a run.
int runHistoryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Whether `compare` takes `name` as a kept run: a run number, "last" or "previous" that names no
// file.
bool namesKeptRun(const std::string& name);

// For `compare` naming two kept runs: whether `after` started before `before`, so the two are to
// be swapped (the earlier run is always BEFORE). False when either cannot be found; reading
// them then says why.
Expected<bool, std::string> keptRunsReversed(const std::string& before, const std::string& after,
                                             const std::optional<std::string>& history);

// What `compare` reads for BEFORE or AFTER: a run file or card; or, when `name` is a run number,
// "last" or "previous" and no file of that name exists, that kept run ("last" and "previous"
// are this machine's). `history` is --history. The error is one line without the name.
Expected<RunDocument, std::string> loadRunOrKeptRun(const std::string& name,
                                                    const std::optional<std::string>& history);

}  // namespace tallyforge::cli
