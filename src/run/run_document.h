#pragma once

// A finished run read back from its JSON (the text `run --json` writes, a result card carries and
// the history keeps): each benchmark's status, score and pass scores, and the conditions it ran
// under. What a comparison of two runs is made from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/expected.h"
#include "run/run_conditions.h"

namespace tallyforge {

struct DocumentResult {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::optional<OutcomeStatus> status;  // absent: the benchmark has no outcome
    double score = 0;
    // The scores of its ok passes in pass order; a run without pass records has its score.
    std::vector<double> passScores;
    std::optional<ResultConditions> conditions;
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

// The run in `text`; the error is one line ("is not valid JSON (error at byte 12)"), to follow
// the name of where the text came from.
Expected<RunDocument, std::string> parseRunDocument(std::string_view text);

}  // namespace tallyforge
