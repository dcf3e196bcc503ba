#pragma once

// A stability test in a run's JSON. The results keep the shape older readers know (each holds
// its median loop's outcome); "stability" adds the plan, every loop and the verdicts:
// {"plan": {"minutes": M} or {"loops": N}, "loops": completed, "verdict": "Stable",
//  "benchmarks": [{"id", "verdict", "stabilityPercent", "worstScore", "bestScore",
//                  "driftPercentPer10Minutes", "medianLoop", "firstFailure", "firstFailureLoop",
//                  "soak": null | {"steady", "descriptors", "threads", "residentBytes", ...},
//                  "worstHeldPace", "worstHeldPaceLoop", "highestCheckPercent", "highestCheckLoop",
//                  "loops": [{"loop", "startSeconds", "status", "score", "failure", "census",
//                             "heldPace", "checks": null | {"checkSeconds", "passSeconds",
//                                                           "sharePercent"}}]}]}

#include <nlohmann/json.hpp>
#include <vector>

#include "run/stability_loop.h"
#include "run/stability_verdict.h"

namespace tallyforge {

// One verdict per benchmark of the test, in its order.
std::vector<StabilityVerdict> stabilityVerdicts(const StabilityProgress& progress,
                                                const StabilityConditions& conditions);

// Adds "stability" to `report` (made by resultsJSON, with its conditions) and makes each result's
// "passes" its loops, so that `compare` weighs two tests' loops around their median loops.
void addStability(nlohmann::ordered_json& report, const StabilityProgress& progress,
                  const std::vector<StabilityVerdict>& verdicts);

}  // namespace tallyforge
