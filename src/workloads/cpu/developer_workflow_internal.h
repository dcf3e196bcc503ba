#pragma once

// The run loop behind runCPUDeveloper with its batch and worker count as parameters, so tests can
// count and steer batches and inject failures. Not part of the engine's interface.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "model/records.h"
#include "platform/expected.h"

namespace tallyforge::BenchmarkRunner::detail {

// (workers, roundsPerWorker) -> XOR of the workers' result bytes, or what went wrong.
using CryptoBatch = std::function<Expected<std::uint8_t, std::string>(int workers, int roundsPerWorker)>;

// The worker count for `activeProcessors`: at least 1, at most maxWorkflowWorkers.
int workflowWorkerCount(int activeProcessors);

BenchmarkOutcome runCPUDeveloperWith(std::stop_token stop, int workers, double targetSeconds,
                                     const CryptoBatch& batch);

}  // namespace tallyforge::BenchmarkRunner::detail
