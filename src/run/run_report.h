#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "run/run_summary.h"

namespace tallyforge {

struct MachineRow {
    std::string label;
    std::string value;
};

// {"results": [...], "summary": null | {...}, "totalScore": number, "machine": [{label, value}]}
nlohmann::ordered_json resultsJSON(const BenchmarkRows& rows, const std::vector<BenchmarkID>& ids,
                                   const std::optional<RunSummary>& summary, double totalScore,
                                   const std::vector<MachineRow>& machine);

std::string_view stateName(TestRunState state);
// UTC, "2026-12-18T10:48:48Z".
std::string isoTime(WallTime when);

}  // namespace tallyforge
