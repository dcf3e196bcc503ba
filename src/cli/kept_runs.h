#pragma once

// The runs the history keeps, as `history` and `compare` read them: the history a command names
// (--history, else TALLYFORGE_HISTORY, else the default file), this machine's id for last and
// previous, and one kept run's JSON.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/run_file.h"
#include "history/run_history.h"
#include "platform/expected.h"

namespace tallyforge::cli {

// The history `option` (--history) names; `create`: made when missing (for writing only).
Expected<history::RunHistory, history::Error> openHistory(const std::optional<std::string>& option,
                                                          bool create);

// This machine's id, for the default listing and for last and previous.
Expected<std::string, std::string> thisMachine();

// Whether `compare` takes `name` as a kept run: a run number, "last" or "previous" that names no
// file.
bool namesKeptRun(const std::string& name);

// Why a kept run could not be read: the run named is not there (bad input), or the history itself
// could not be read (it cannot be opened, is damaged or not a history, a query failed).
struct KeptRunError {
    enum class Fault { input, history } fault = Fault::input;
    std::string message;  // one line
};

// The exit status for `error`, as `history` gives it for the same fault: kFailed for the
// history, kBadInput for the input.
int exitCodeFor(const KeptRunError& error);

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
    // text. A history that is not there yet holds no run: that is an input fault.
    Expected<std::pair<std::int64_t, std::string>, KeptRunError> run(const std::string& reference);

    // For `compare` naming two kept runs: whether `after` started before `before`, so the two
    // are to be swapped (the earlier run is always BEFORE). False when either cannot be found;
    // reading them then says why.
    Expected<bool, KeptRunError> reversed(const std::string& before, const std::string& after);

private:
    struct State;
    Expected<history::RunHistory*, KeptRunError> history();
    Expected<std::optional<std::int64_t>, KeptRunError> number(const std::string& reference);
    std::unique_ptr<State> state_;
};

// What `compare` reads for BEFORE or AFTER: a run file or card; or, when namesKeptRun(name), that
// kept run. The message is one line without the name; a file's faults are input faults.
Expected<RunDocument, KeptRunError> loadRunOrKeptRun(const std::string& name, KeptRuns& kept);

}  // namespace tallyforge::cli
