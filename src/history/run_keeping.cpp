/*
 * Turns a finished run into a history record and one line to show the user. completedRunFacts
 * supplies the identifying facts that belong in the report, and keepRun later looks for the
 * machine id in that report before choosing a path. A usable report is parsed into an entry and
 * handed to recordRun, while one that cannot get that far is written to a rescue file here.
 */
#include "history/run_keeping.h"

#include "history/run_recording.h"
#include "platform/temp_directory.h"
#include "platform/uuid.h"

namespace tallyforge::history {

RunFacts completedRunFacts(WallTime startedAt, WallTime endedAt, bool accuracy) {
    RunFacts facts;
    facts.runID = makeUuidV4().text();
    facts.startedAt = startedAt;
    facts.endedAt = endedAt;
    facts.accuracy = accuracy;
    facts.version = std::string(programVersion());
    if (auto identity = machineIdentity()) facts.machine = *identity;
    return facts;
}

Kept keepRun(const nlohmann::ordered_json& report, const std::optional<std::string>& history,
             std::string_view source) {
    // Serialized once, so the entry and the rescue file below start from identical bytes.
    const std::string text = report.dump(2) + "\n";
    std::string problem;
    auto location = resolveLocation(history);
    const auto machineID = nlohmann::ordered_json::json_pointer("/run/machine/id");
    const bool unnamed = report.contains(machineID) && report.at(machineID) == "";
    if (unnamed) {
        auto identity = machineIdentity();
        problem = "this machine cannot be named: " + (identity ? std::string("unknown") : identity.error());
    } else if (location) {
        auto entry = runEntry(text, source);
        if (!entry) {
            problem = "the run " + entry.error();
        } else {
            // recordRun does its own rescue, so this path returns at once; falling through would
            // write a second file. A run that was already kept also sets `added`, and so does not
            // count as failed.
            const auto recorded = recordRun(*location, *entry);
            return {recorded.message(), !recorded.added};
        }
    } else {
        problem = location.error();
    }
    // No history to try: the JSON still goes somewhere the message names.
    RecordReport unkept;
    unkept.error = Error{ErrorKind::unopenable, problem};
    if (auto rescued = writeRescueFile(userTemporaryDirectory(), "tallyforge-history", text)) {
        unkept.rescueFile = *rescued;
    } else {
        unkept.rescueProblem = rescued.error();
    }
    return {unkept.message(), true};
}

}  // namespace tallyforge::history
