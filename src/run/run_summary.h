#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace tallyforge {

using BenchmarkRows = std::map<BenchmarkID, BenchmarkRowState>;

// Geometric mean of the contributing scores (rows `done` with a positive score; each counts as
// at least 1) times the share that contributed: k contributions over `divisor` benchmarks.
double contributingScore(const std::vector<double>& scores, double divisor);
// The score a row contributes, if any.
std::optional<double> contribution(const BenchmarkRowState& row);

// Every current outcome, over the whole catalog.
double totalScore(const BenchmarkRows& rows);
int completedCount(const BenchmarkRows& rows);

struct RunSummaryInputs {
    std::optional<WallTime> activeRunStartedAt;
    std::optional<double> peakCPU;
    std::optional<double> peakGPU;
    WallTime now;
};

// The summary of a run over `ids` (its score covers those benchmarks only).
RunSummary makeRunSummary(const std::string& title, const std::vector<BenchmarkID>& ids,
                          const BenchmarkRows& rows, const RunSummaryInputs& inputs);

// "Full Suite Summary", "Selected Test Accuracy Summary", ...
std::string runSummaryTitle(std::size_t idCount, bool accuracy);

}  // namespace tallyforge
