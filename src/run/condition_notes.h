#pragma once

#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "run/condition_thresholds.h"
#include "run/run_conditions.h"

namespace tallyforge {

// Short plain notes a user can act on, from the conditions one result was measured under and
// the run's, in a fixed order. Empty when nothing stood out.
std::vector<std::string> conditionNotes(BenchmarkID id, const ResultConditions& result,
                                        const RunConditions& run,
                                        const ConditionThresholds& limits = kConditionThresholds);

// Governors that neither run the CPU at full speed nor follow the load as the scheduler sees it.
bool isSlowGovernor(const std::string& governor);

// "1.5 GiB"
std::string gibibytesText(std::int64_t bytes);

}  // namespace tallyforge
