/*
 * Turns a finished run into one line for the user: the report is dumped to text, made into an
 * entry and recorded, and whatever fails on the way sends that same text to a rescue file.
 */
#include "history/run_keeping.h"

#include "history/run_recording.h"
#include "platform/uuid.h"

namespace tallyforge::history {

RunFacts completedRunFacts(WallTime startedAt, WallTime endedAt, bool accuracy) {
    RunFacts facts;
    facts.runID = makeUuidV4().text();
    facts.startedAt = startedAt;
    facts.endedAt = endedAt;
    facts.accuracy = accuracy;
    facts.version = std::string(programVersion());
    facts.machine = machineIdentity();
    return facts;
}

Kept keepRun(const nlohmann::ordered_json& report, const std::optional<std::string>& history,
             std::string_view source) {
    const std::string text = report.dump(2) + "\n";
    auto location = resolveLocation(history);
    if (!location)
        return {rescueRun(nullptr, text, Error{ErrorKind::unopenable, location.error()}).message(), true};
    // The location is known here, yet null is passed, so this text goes to the temporary directory
    // and not beside the history.
    auto entry = runEntry(text, source);
    if (!entry) {
        return {rescueRun(nullptr, text, Error{ErrorKind::invalid, "the run " + entry.error()}).message(),
                true};
    }
    // A run that was already there also has `added` set, so a duplicate does not count as failed.
    const auto recorded = recordRun(*location, *entry);
    return {recorded.message(), !recorded.added};
}

}  // namespace tallyforge::history
