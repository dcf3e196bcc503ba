/*
 * Keeps a per-thread pointer to the running pass's observations, which scopes set and restore and
 * workload hooks write through.
 */
#include "run/pass_observations.h"

#include "probes/conditions_probe.h"

namespace tallyforge {
namespace {

thread_local PassObservations* current = nullptr;

}  // namespace

PassObservations* currentPassObservations() {
    return current;
}

// `previous_` is taken before the body replaces `current`, so nested scopes unwind to the outer
// pass's observations.
PassObservationScope::PassObservationScope(PassObservations* observations)
    : previous_(current),
      board_(observations != nullptr ? observations->counters.get() : nullptr),
      timings_(observations != nullptr ? observations->timings.get() : nullptr) {
    current = observations;
}

PassObservationScope::~PassObservationScope() {
    current = previous_;
}

void recordTestFileResidency(const std::filesystem::path& file) {
    if (PassObservations* observations = currentPassObservations()) {
        observations->testFileResidency = pageCacheResidency(file);
    }
}

}  // namespace tallyforge
