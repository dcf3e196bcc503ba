#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "run/run_conditions.h"
#include "run/run_report.h"
#include "run/run_summary.h"

namespace tallyforge::cli {

// One line per benchmark: id, title, category, seconds per pass.
std::string listText();

// Each benchmark's ok pass scores, in pass order.
using PassScores = std::map<BenchmarkID, std::vector<double>>;
PassScores passScoresOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids);

// The held-pace ratio of each benchmark that did not hold its pace (below the limit).
using HeldPaces = std::map<BenchmarkID, double>;
HeldPaces heldPacesOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids);
// The same of one kept timeline, into `paces`.
void addHeldPace(HeldPaces& paces, BenchmarkID id, const Timeline& timeline);

// What the machine's power sources gave a run: whether any was read, each benchmark's figure
// per watt, and for sources that need permission the one line on how to allow them.
struct RunPower {
    PowerState state = PowerState::absent;
    std::map<BenchmarkID, ScorePerWatt> perWatt;
    std::string permissionHint;
    bool anyRecord = false;  // a benchmark of the run has a record at all
};
RunPower runPowerOf(const RunConditionsRecorder& recorder, const std::vector<BenchmarkID>& ids);

// Under the table when no source was read: "Power: Unavailable", or "Power: Needs permission."
// and its hint; nothing when power was read (the table has its column) or nothing ran.
std::string powerText(const RunPower& power);

// The run's outcomes as an aligned text table, in run order. `sceneOffscreen`: GPU Visual Tour
// was rendered off screen (its title says so). When a benchmark ran more than one pass
// (Accuracy Mode), the table gains its spread and confidence word ("2.0%", "High"); when one
// did not hold its pace, its held-pace ratio ("0.72x"); when any power source was read, each
// benchmark's points per watt with the power and the sources it divides by
// ("35.20 (41.2 W, CPU package)").
std::string outcomeTable(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                         bool sceneOffscreen = false, const PassScores& passes = {},
                         const HeldPaces& paces = {}, const RunPower& power = {});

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
// Rows of cells as left-aligned columns two spaces apart, one line each. Each cell is shown
// printable (cli/printable.h), so no text from a run can break a row or reach the terminal.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace tallyforge::cli
