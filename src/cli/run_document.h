#pragma once

// A finished run as `compare` reads it back: the results of a run JSON file written by
// `tallyforge-cli run --json`.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/expected.h"
#include "run/run_conditions.h"

namespace tallyforge::cli {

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

// A run file is a few tens of kilobytes; nothing larger is read.
inline constexpr std::size_t kMaxRunDocumentBytes = std::size_t{16} << 20;

// Reads BEFORE or AFTER. Only regular files up to kMaxRunDocumentBytes are opened (a FIFO or a
// device never blocks the read); a PNG result card is refused with its own message until the
// reader of the card's embedded JSON arrives. The error is one line without the path.
Expected<RunDocument, std::string> loadRunDocument(const std::filesystem::path& path);

// The run JSON text of a run file, or the text a result card carries, read as loadRunDocument
// reads it but not parsed.
Expected<std::string, std::string> loadRunText(const std::filesystem::path& path);

// The same from text already read.
Expected<RunDocument, std::string> parseRunDocument(std::string_view text);

}  // namespace tallyforge::cli
