#pragma once

#include <string_view>

namespace tallyforge {

// Where the store's run is. A run only moves forward: starting (requested; its first step is
// posted), running, stopping (stop() was called; the pass in flight still unwinds and its outcome
// will be dropped); when it ends the store is idle again and takes a new run.
enum class RunState { idle, starting, running, stopping };

// "idle", "starting", "running", "stopping".
std::string_view runStateName(RunState state);

// Moves a run from `state` to `next`, which must lie ahead of it; a step back or in place is a bug
// of the run driver and aborts.
void advanceRunState(RunState& state, RunState next);

}  // namespace tallyforge
