#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "run/condition_thresholds.h"
#include "run/run_conditions.h"

namespace tallyforge {

// Short plain notes a user can act on, from the conditions one result was measured under and
// the run's, in a fixed order. Empty when nothing stood out, and for a benchmark that measured
// nothing (no pass ended ok): every note speaks of a result there is none of, and the counters
// of a benchmark skipped at once span too short a time to mean anything.
std::vector<std::string> conditionNotes(BenchmarkID id, const ResultRecord& record, const RunConditions& run,
                                        const ConditionThresholds& limits = kConditionThresholds);

// Governors that neither run the CPU at full speed nor follow the load as the scheduler sees it.
bool isSlowGovernor(const std::string& governor);

// "1.5 GiB"
std::string gibibytesText(std::int64_t bytes);

// One note as a line of the runner's notes: "CPU Multi-Core: the machine was busy ...", or the
// note alone where it names its benchmark first ("CPU Multi-Core slowed 14 % ...").
std::string noteLine(BenchmarkID id, std::string_view note);

}  // namespace tallyforge
