#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "run/run_report.h"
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

// The JSON report lives in run/ so the desktop app writes the same one into its result cards.
using tallyforge::isoTime;
using tallyforge::MachineRow;
using tallyforge::machineRows;
using tallyforge::resultsJSON;
using tallyforge::stateName;
// Rows of cells as left-aligned columns two spaces apart, one line each.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace tallyforge::cli
