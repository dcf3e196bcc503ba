#pragma once

// Run conditions, passes and notes in the run JSON, and back.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/records.h"
#include "run/energy_json.h"
#include "run/run_conditions.h"
#include "run/run_summary.h"

namespace tallyforge {

nlohmann::ordered_json runConditionsJSON(const RunConditions& run);
nlohmann::ordered_json resultConditionsJSON(const ResultConditions& result);
nlohmann::ordered_json passesJSON(const std::vector<PassRecord>& passes);

// Adds "conditions" and "energy" to the report of resultsJSON, and "conditions", "passes",
// "notes", "timeline", "power" and "perWatt" to each of its results (null, [], [], null, null
// and null for a benchmark without a record). Keys already there stay as they are.
void addConditions(nlohmann::ordered_json& report, const RunConditionsRecorder& recorder,
                   const std::vector<BenchmarkID>& ids);

// The energy of the run over `ids`: each benchmark's latest ok pass, the sources its figure per
// watt divides by; absent when a benchmark that ran has no such figure, or none ran.
std::optional<RunEnergy> runEnergy(const RunConditionsRecorder& recorder,
                                   const std::vector<BenchmarkID>& ids);

// The notes under the outcome table: one "Title: note" line each, or "" when there are none.
std::string notesText(const RunConditionsRecorder& recorder, const BenchmarkRows& rows,
                      const std::vector<BenchmarkID>& ids);

// Lenient readers for a run written by any version: a member that is missing or of another
// type is absent, never an error.
RunConditions runConditionsFromJSON(const nlohmann::json& value);
ResultConditions resultConditionsFromJSON(const nlohmann::json& value);

}  // namespace tallyforge
