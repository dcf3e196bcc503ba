/*
 * Finds kept runs by reference and returns their JSON, opening the history only when something
 * first asks for it. A reference goes through number() to a run number, then run() fetches that
 * run's document, and loadRunOrKeptRun parses it or reads a file instead. Results, failures
 * included, are remembered in the shared State, so repeated questions get the same answer. Each
 * failure carries a fault kind, from which exitCodeFor picks the exit status.
 */
#include "cli/kept_runs.h"

#include <filesystem>
#include <map>

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "history/machine_identity.h"

namespace tallyforge::cli {

Expected<std::string, std::string> thisMachine() {
    return history::machineIdentity().id;
}

Expected<history::RunHistory, history::Error> openHistory(const std::optional<std::string>& option,
                                                          bool create) {
    auto location = history::resolveLocation(option);
    // A location that cannot be resolved is reported as unopenable, not missing, so
    // KeptRuns::history() counts it as a history fault and not as bad input.
    if (!location) return unexpected(history::Error{history::ErrorKind::unopenable, location.error()});
    history::Options options;
    options.create = create;
    return history::RunHistory::open(*location, options);
}

bool namesKeptRun(const std::string& name) {
    std::error_code ignored;
    // An existing file wins: with a file called "last" in the working directory, "last" means that
    // file. The error code keeps exists() from throwing, and a failed check counts as no file.
    return history::isRunReference(name) && !std::filesystem::exists(name, ignored);
}

namespace {

bool isOwnReference(const std::string& reference) {
    return reference == "last" || reference == "previous";
}

KeptRunError historyFault(std::string message) {
    return {KeptRunError::Fault::history, std::move(message)};
}

}  // namespace

int exitCodeFor(const KeptRunError& error) {
    return error.fault == KeptRunError::Fault::history ? kFailed : kBadInput;
}

// In history and machine, an empty outer optional means not tried yet, while the Expected inside
// holds the outcome, good or bad, so a failed attempt is not repeated. In numbers, an empty
// optional means the reference was looked up and names no run.
struct KeptRuns::State {
    std::optional<std::string> option;
    std::optional<Expected<history::RunHistory, history::Error>> history;
    std::optional<Expected<std::string, std::string>> machine;
    std::map<std::string, Expected<std::optional<std::int64_t>, KeptRunError>> numbers;
};

KeptRuns::KeptRuns(std::optional<std::string> history) : state_(std::make_unique<State>()) {
    state_->option = std::move(history);
}

KeptRuns::~KeptRuns() = default;

Expected<history::RunHistory*, KeptRunError> KeptRuns::history() {
    auto& opened = state_->history;
    // Opened without create, so reading never makes a history.
    if (!opened) opened.emplace(openHistory(state_->option, false));
    if (!*opened) {
        const history::Error& error = opened->error();
        const auto fault = error.kind == history::ErrorKind::missing ? KeptRunError::Fault::input
                                                                     : KeptRunError::Fault::history;
        return unexpected(KeptRunError{fault, error.message});
    }
    // Points into state_, so it is valid only while this KeptRuns lives.
    return &**opened;
}

Expected<std::optional<std::int64_t>, KeptRunError> KeptRuns::number(const std::string& reference) {
    if (const auto found = state_->numbers.find(reference); found != state_->numbers.end())
        return found->second;
    auto history = this->history();
    if (!history) return unexpected(history.error());
    // Stays empty for a run number, which can therefore be resolved even when this machine cannot
    // be named.
    std::optional<std::string> machine;
    if (isOwnReference(reference)) {
        // Naming this machine reads its files and hashes its id: once for both sides.
        if (!state_->machine) state_->machine.emplace(thisMachine());
        if (!*state_->machine) return unexpected(historyFault(state_->machine->error()));
        machine = **state_->machine;
    }
    auto resolved = (*history)->resolve(reference, machine);
    Expected<std::optional<std::int64_t>, KeptRunError> number =
        resolved ? Expected<std::optional<std::int64_t>, KeptRunError>(*resolved)
                 : unexpected(historyFault(resolved.error().message));
    // Failed lookups are stored too. The early returns above store nothing here, but state_
    // already remembers those failures.
    state_->numbers.emplace(reference, number);
    return number;
}

Expected<std::pair<std::int64_t, std::string>, KeptRunError> KeptRuns::run(const std::string& reference) {
    auto number = this->number(reference);
    if (!number) return unexpected(number.error());
    auto history = this->history();  // opened by number()
    if (!history) return unexpected(history.error());
    if (!*number) {
        return unexpected(KeptRunError{KeptRunError::Fault::input,
                                       "there is no run " + printable(reference) +
                                           (isOwnReference(reference) ? " of this machine" : std::string()) +
                                           " in the history " + (*history)->location().shown()});
    }
    auto document = (*history)->document(**number);
    if (!document) return unexpected(historyFault(document.error().message));
    if (!*document)
        return unexpected(historyFault("run " + std::to_string(**number) + " has no JSON in the history"));
    return std::make_pair(**number, **document);
}

// Lookup failures give false instead of an error, because run() on the same references meets the
// remembered failure and reports it.
Expected<bool, KeptRunError> KeptRuns::reversed(const std::string& before, const std::string& after) {
    const auto first = number(before);
    const auto second = number(after);
    if (!first || !second || !*first || !*second) return false;
    auto history = this->history();
    if (!history) return false;
    auto earlier = (*history)->earlier(**first, **second);
    if (!earlier) return unexpected(historyFault(earlier.error().message));
    // With before 7 and after 4, an earlier run of 4 gives true. The second test covers one run
    // named twice, such as "last" and its own number, where there is nothing to swap.
    return *earlier == *second && **first != **second;
}

Expected<RunDocument, KeptRunError> loadRunOrKeptRun(const std::string& name, KeptRuns& kept) {
    if (!namesKeptRun(name)) {
        auto document = loadRunDocument(name);
        if (!document) return unexpected(KeptRunError{KeptRunError::Fault::input, document.error()});
        return std::move(*document);
    }
    auto run = kept.run(name);
    // Keeps the fault kind from run(), so the exit status still tells an unknown run from an
    // unreadable history.
    if (!run) return unexpected(KeptRunError{run.error().fault, "names no kept run: " + run.error().message});
    auto document = parseRunDocument(run->second);
    // The history holds what it was given as a run: text that does not read as one is damage.
    if (!document) return unexpected(historyFault(document.error()));
    return std::move(*document);
}

}  // namespace tallyforge::cli
