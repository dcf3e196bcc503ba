#pragma once

#include <optional>

#include "model/check_cost.h"

namespace tallyforge {

// The stability loop whose pass runs on this thread, if any. A workload row asks it when its pass
// starts, so the same table serves standard runs and stability tests: inside a loop every unit is
// checked against its known answer and a mismatch names the loop.
std::optional<int> currentStabilityLoop();
// Where the pass on this thread puts the time its checks take; null outside a stability loop.
CheckCost* currentStabilityCheckCost();

// Makes `loop` (and `cost`) the current thread's stability loop for its lifetime.
class StabilityPassScope {
public:
    explicit StabilityPassScope(int loop, CheckCost* cost = nullptr);
    ~StabilityPassScope();
    StabilityPassScope(const StabilityPassScope&) = delete;
    StabilityPassScope& operator=(const StabilityPassScope&) = delete;
    StabilityPassScope(StabilityPassScope&&) = delete;
    StabilityPassScope& operator=(StabilityPassScope&&) = delete;

private:
    std::optional<int> previous_;
    CheckCost* previousCost_;
};

}  // namespace tallyforge
