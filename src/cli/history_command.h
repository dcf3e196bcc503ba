#pragma once

// `tallyforge-cli history`: the kept runs. Lists them (this machine's by default, newest first),
// shows one, and imports run JSON files, result cards and rescue files.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/run_file.h"
#include "platform/expected.h"

namespace tallyforge::history {
class RunHistory;
}

namespace tallyforge::cli {

// The arguments after "history". 0; 1 when the history cannot be read or an import failed
// there; 2 with one line on `err` for bad arguments, an unknown run or a file that is not a run.
int runHistoryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Whether `compare` takes `name` as a kept run: a run number, "last" or "previous" that names no
// file.
bool namesKeptRun(const std::string& name);

// Kept runs read through one opening of the history: this machine is named once and each
// reference is resolved once, however often it is asked for. `history` is --history.
class KeptRuns {
public:
    explicit KeptRuns(std::optional<std::string> history);
    ~KeptRuns();
    KeptRuns(const KeptRuns&) = delete;
    KeptRuns& operator=(const KeptRuns&) = delete;
    KeptRuns(KeptRuns&&) = delete;
    KeptRuns& operator=(KeptRuns&&) = delete;

    // The run a run number, "last" or "previous" (this machine's) names: its number and JSON
    // text. The error is one line.
    Expected<std::pair<std::int64_t, std::string>, std::string> run(const std::string& reference);

    // For `compare` naming two kept runs: whether `after` started before `before`, so the two
    // are to be swapped (the earlier run is always BEFORE). False when either cannot be found;
    // reading them then says why.
    Expected<bool, std::string> reversed(const std::string& before, const std::string& after);

private:
    struct State;
    Expected<history::RunHistory*, std::string> history();
    Expected<std::optional<std::int64_t>, std::string> number(const std::string& reference);
    std::unique_ptr<State> state_;
};

// What `compare` reads for BEFORE or AFTER: a run file or card; or, when namesKeptRun(name), that
// kept run. The error is one line without the name.
Expected<RunDocument, std::string> loadRunOrKeptRun(const std::string& name, KeptRuns& kept);

}  // namespace tallyforge::cli
