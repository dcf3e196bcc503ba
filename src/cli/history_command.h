#pragma once

// `tallyforge-cli history`: the kept runs. Lists them (this machine's by default, newest first),
// shows one, and imports run JSON files, result cards and rescue files.

#include <iosfwd>
#include <string>
#include <vector>

namespace tallyforge::cli {

// The arguments after "history". 0; 1 when the history cannot be read or an import failed
// there; 2 with one line on `err` for bad arguments, an unknown run or a file that is not a run.
int runHistoryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tallyforge::cli
