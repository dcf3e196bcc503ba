#include "cli/run_keeping.h"

#include "history/run_recording.h"
#include "platform/temp_directory.h"
#include "platform/uuid.h"

namespace tallyforge::cli {

RunKeeping::RunKeeping(bool keep, std::optional<std::string> history) : keep_(keep), history_(std::move(history)) {}

void RunKeeping::runStarted(WallTime now) {
    startedAt_ = now;
}

std::optional<RunKeeping::Written> RunKeeping::runFinished(nlohmann::ordered_json& report, WallTime now,
                                                           bool accuracy) {
    history::RunFacts facts;
    facts.runID = makeUuidV4().text();
    facts.startedAt = startedAt_.value_or(now);
    facts.endedAt = now;
    facts.accuracy = accuracy;
    facts.version = std::string(history::programVersion());
    auto identity = history::machineIdentity();
    if (identity) facts.machine = *identity;
    if (!identity) facts.machine.id = "unknown";
    history::addRunFacts(report, facts);
    lastFacts_ = facts;
    if (!keep_) return std::nullopt;

    const std::string text = report.dump(2) + "\n";
    auto location = history::resolveLocation(history_);
    std::string problem;
    if (!identity) problem = identity.error();
    if (!location) problem = location.error();
    if (problem.empty()) {
        auto entry = history::runEntry(text, "cli");
        if (!entry) {
            problem = "the run " + entry.error();
        } else {
            const auto recorded = history::recordRun(*location, *entry);
            anyFailed_ = anyFailed_ || !recorded.added;
            return Written{recorded.message(), !recorded.added};
        }
    }
    // No history to try: the JSON still goes somewhere the message names.
    anyFailed_ = true;
    history::RecordReport unkept;
    unkept.error = history::Error{history::ErrorKind::unopenable, problem};
    if (auto rescued = history::writeRescueFile(userTemporaryDirectory(), "tallyforge-history", text)) {
        unkept.rescueFile = *rescued;
    } else {
        unkept.rescueProblem = rescued.error();
    }
    return Written{unkept.message(), true};
}

void RunKeeping::addLastFacts(nlohmann::ordered_json& report) const {
    if (lastFacts_) history::addRunFacts(report, *lastFacts_);
}

}  // namespace tallyforge::cli
