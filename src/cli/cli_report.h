#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "run/run_summary.h"

namespace tallyforge::cli {

// One line per benchmark: id, title, category, seconds per pass.
std::string listText();

// The run's outcomes as an aligned text table, in run order. `sceneOffscreen`: GPU Visual Tour
// was rendered off screen (its title says so).
std::string outcomeTable(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                         bool sceneOffscreen = false);

// "Temperatures: CPU 54.0 °C, GPU Unavailable"
std::string temperatureText(const TemperatureSnapshot& snapshot);

// The summary of the run, or a note that there is none (a stopped run).
std::string summaryText(const std::optional<RunSummary>& summary, double totalScore);

struct MachineRow {
    std::string label;
    std::string value;
};

// {"results": [...], "summary": null | {...}, "totalScore": number, "machine": [{label, value}]}
// GPU Visual Tour's result also carries "offscreen": whether it was rendered off screen.
nlohmann::ordered_json resultsJSON(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                                   const std::optional<RunSummary>& summary, double totalScore,
                                   const std::vector<MachineRow>& machine, bool sceneOffscreen = false);

std::string_view stateName(TestRunState state);
// UTC, "2026-12-18T10:48:48Z".
std::string isoTime(WallTime when);

}  // namespace tallyforge::cli
