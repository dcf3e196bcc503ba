#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "probes/system_snapshot.h"
#include "run/run_summary.h"

namespace tallyforge {

struct MachineRow {
    std::string label;
    std::string value;
};

// {"results": [...], "summary": null | {...}, "totalScore": number, "machine": [{label, value}]}
// GPU Visual Tour's result also carries "offscreen": whether it was rendered off screen.
nlohmann::ordered_json resultsJSON(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                                   const std::optional<RunSummary>& summary, double totalScore,
                                   const std::vector<MachineRow>& machine, bool sceneOffscreen = false);

// The JSON a benchmark's result card carries: the report of a run of that one benchmark, its row
// in the state its outcome gives, no summary, and the total score that row alone makes.
nlohmann::ordered_json benchmarkCardJSON(BenchmarkID id, const BenchmarkOutcome& outcome,
                                         const std::vector<MachineRow>& machine);
// The snapshot's rows, followed right after "Cores" by how many of the `logical` processors this
// process may run on when its affinity allows fewer: "Usable cores", "<usable> of <logical>".
std::vector<MachineRow> machineRows(const std::vector<SystemSnapshot::Row>& snapshot, int logical,
                                    int usable);
// This machine's rows as the report gives them (the snapshot and, where fewer, the usable cores).
std::vector<MachineRow> snapshotMachineRows();

std::string_view stateName(TestRunState state);
// UTC, "2026-12-18T10:48:48Z".
std::string isoTime(WallTime when);

}  // namespace tallyforge
