#pragma once

// A finished run read back from its JSON (the text `run --json` writes, a result card carries and
// the history keeps). Read once, leniently, into what the file says (WrittenRun: a member that is
// absent or of another type is empty); a comparison then takes the checked form (RunDocument):
// each benchmark's status, score and pass scores, and the conditions it ran under.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/expected.h"
#include "run/run_conditions.h"

namespace tallyforge {

struct WrittenLine {
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> unit;
};

struct WrittenOutcome {
    std::optional<std::string> status;
    std::optional<double> score;  // any number, finite or not: each reader has its own rule
    std::optional<WrittenLine> primary;
    std::optional<WrittenLine> secondary;
    std::optional<double> duration;
    std::optional<std::string> detail;
};

struct WrittenPass {
    bool isObject = false;
    bool statusGiven = false;  // a "status" member of any type
    std::optional<std::string> status;
    std::optional<double> score;
    std::optional<std::string> primaryValue;
    std::optional<std::string> primaryUnit;
    std::optional<double> testFileCachedPercent;
    std::optional<nlohmann::json> energy;  // as written, when present and not null
};

struct WrittenResult {
    std::optional<std::string> idText;
    std::optional<BenchmarkID> id;  // idText when it names a known benchmark
    std::optional<std::string> title;
    std::optional<std::string> state;
    bool outcomeGiven = false;                       // present and not null
    std::optional<WrittenOutcome> outcome;           // when it is an object
    bool passesGiven = false;                        // present and not null
    std::optional<std::vector<WrittenPass>> passes;  // when it is a list
    std::optional<bool> offscreen;
    std::vector<std::string> notes;            // its texts; anything else in the list is left out
    std::optional<nlohmann::json> conditions;  // as written, when present and not null
    // As written, when present and not null; each has its own reader (timelineFromJSON,
    // percentilesFromJSON, ...), so a later writer's members do not break this one.
    std::optional<nlohmann::json> timeline;
    std::optional<nlohmann::json> percentiles;
    std::optional<nlohmann::json> perWatt;
    std::optional<nlohmann::json> power;
};

struct WrittenSummary {
    std::optional<std::string> title;
    // The counts as written (numbers only), so a reader can tell 3 from 3.0 and name what it refuses.
    std::optional<nlohmann::json> completed;
    std::optional<nlohmann::json> skipped;
    std::optional<nlohmann::json> failed;
    std::optional<nlohmann::json> total;
    std::optional<double> score;
    std::optional<double> duration;
    std::optional<double> peakCPU;
    std::optional<double> peakGPU;
    std::optional<std::string> finishedAt;
};

struct WrittenMachineRow {
    std::optional<std::string> label;  // as written: old runs' labels are not renamed here
    std::optional<std::string> value;
};

struct WrittenRunMachine {
    std::optional<std::string> id;
    std::optional<std::string> hostname;
    std::optional<std::string> cpuModel;
};

struct WrittenRunFacts {
    std::optional<std::string> id;
    std::optional<std::string> startedAt;
    std::optional<std::string> endedAt;
    std::optional<std::string> mode;
    std::optional<std::string> version;
    std::optional<WrittenRunMachine> machine;  // when it is an object
};

struct WrittenRun {
    std::optional<std::vector<WrittenResult>> results;  // when "results" is a list, every entry
    std::optional<WrittenSummary> summary;              // when it is an object
    std::optional<double> totalScore;
    std::optional<std::vector<WrittenMachineRow>> machine;  // when it is a list, every entry
    std::optional<nlohmann::json> conditions;               // as written, when present and not null
    std::optional<WrittenRunFacts> run;                     // when it is an object
    std::optional<nlohmann::json> energy;                   // as written, when present and not null
};

// What `root` says, without judging it.
WrittenRun readWrittenRun(const nlohmann::json& root);

// Runs saved before the machine rows were named for this platform called the GPU and OS rows
// "Metal GPU" and "macOS"; shown and compared under today's labels.
std::string currentMachineLabel(std::string label);

struct DocumentResult {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::optional<OutcomeStatus> status;  // absent: the benchmark has no outcome
    double score = 0;
    // The scores of its ok passes in pass order; a run without pass records has its score.
    std::vector<double> passScores;
    std::optional<ResultConditions> conditions;
    // Of its ok passes that have them, in pass order: the energy of the sources its figure per
    // watt divides by, in joules, and that figure, in points per watt. Empty without power sources.
    std::vector<double> passJoules;
    std::vector<double> passPointsPerWatt;
};

struct MachineFact {
    std::string label;
    std::string value;
};

struct RunDocument {
    std::vector<DocumentResult> results;  // in the file's order, each id once
    std::optional<RunConditions> conditions;
    std::vector<MachineFact> machine;
};

// The record as a comparison needs it: every result a known benchmark once, every outcome with a
// status and a finite score, every pass with one. The error is one line ("is not a Tallyforge
// run (results[2] names no known benchmark)"), to follow the name of where the text came from.
Expected<RunDocument, std::string> checkedRunDocument(const WrittenRun& record);

// The run in `text`, read and checked; the error is one line ("is not valid JSON (error at
// byte 12)").
Expected<RunDocument, std::string> parseRunDocument(std::string_view text);

}  // namespace tallyforge
