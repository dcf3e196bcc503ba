/*
 * Keeps the loop number and check-cost pointer per thread; a scope sets both and its destructor
 * restores the earlier values, so nested scopes must close in reverse order.
 */
#include "run/stability_pass_scope.h"

namespace tallyforge {
namespace {

thread_local std::optional<int> currentLoop;
thread_local CheckCost* currentCost = nullptr;

}  // namespace

std::optional<int> currentStabilityLoop() {
    return currentLoop;
}

CheckCost* currentStabilityCheckCost() {
    return currentCost;
}

StabilityPassScope::StabilityPassScope(int loop, CheckCost* cost)
    : previous_(currentLoop), previousCost_(currentCost) {
    currentLoop = loop;
    // Set even when null, so an inner scope without a cost hides the outer one's.
    currentCost = cost;
}

StabilityPassScope::~StabilityPassScope() {
    currentLoop = previous_;
    currentCost = previousCost_;
}

}  // namespace tallyforge
