#pragma once

#include <optional>

namespace tallyforge {

// The stability loop whose pass runs on this thread, if any. A workload row asks it when its pass
// starts, so the same table serves standard runs and stability tests: inside a loop every unit is
// checked against its known answer and a mismatch names the loop.
std::optional<int> currentStabilityLoop();

// Makes `loop` the current thread's stability loop for its lifetime.
class StabilityPassScope {
public:
    explicit StabilityPassScope(int loop);
    ~StabilityPassScope();
    StabilityPassScope(const StabilityPassScope&) = delete;
    StabilityPassScope& operator=(const StabilityPassScope&) = delete;
    StabilityPassScope(StabilityPassScope&&) = delete;
    StabilityPassScope& operator=(StabilityPassScope&&) = delete;

private:
    std::optional<int> previous_;
};

}  // namespace tallyforge
