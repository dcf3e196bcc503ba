#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "probes/system_snapshot.h"
#include "run/run_summary.h"

namespace tallyforge::cli {

// One line per benchmark: id, title, category, seconds per pass.
std::string listText();

// The run's outcomes as an aligned text table, in run order.
std::string outcomeTable(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids);

// "Temperatures: CPU 54.0 °C, GPU Unavailable"
std::string temperatureText(const TemperatureSnapshot& snapshot);

// The summary of the run, or a note that there is none (a stopped run).
std::string summaryText(const std::optional<RunSummary>& summary, double totalScore);

struct MachineRow {
    std::string label;
    std::string value;
};

// The snapshot's rows, followed right after "Cores" by how many of the `logical` processors this
// process may run on when its affinity allows fewer: "Usable cores", "<usable> of <logical>".
std::vector<MachineRow> machineRows(const std::vector<SystemSnapshot::Row>& snapshot, int logical,
                                    int usable);

// {"results": [...], "summary": null | {...}, "totalScore": number, "machine": [{label, value}]}
nlohmann::ordered_json resultsJSON(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                                   const std::optional<RunSummary>& summary, double totalScore,
                                   const std::vector<MachineRow>& machine);

std::string_view stateName(TestRunState state);
// UTC, "2026-12-18T10:48:48Z".
std::string isoTime(WallTime when);

}  // namespace tallyforge::cli
