/*
 * Names run states and enforces their forward order.
 */
#include "run/run_state.h"

#include "platform/check.h"

namespace tallyforge {

std::string_view runStateName(RunState state) {
    switch (state) {
        case RunState::idle:
            return "idle";
        case RunState::starting:
            return "starting";
        case RunState::running:
            return "running";
        case RunState::stopping:
            return "stopping";
    }
    return "unknown";
}

// The comparison follows the order in which the enumerators are declared, so starting may go
// straight to stopping, but no call can lead back to idle.
void advanceRunState(RunState& state, RunState next) {
    requireThat(next > state, "BenchmarkStore", "a run state only moves forward");
    state = next;
}

}  // namespace tallyforge
