#pragma once

// The run loop behind runCPUDeveloper with its round and worker count as parameters, so tests can
// count and steer rounds and inject failures. Not part of the engine's interface.

#include <cstdint>
#include <functional>
#include <stop_token>

#include "model/records.h"
#include "platform/expected.h"
#include "platform/failure.h"
#include "platform/free_running_loop.h"

namespace tallyforge::BenchmarkRunner::detail {

// One hashed block: worker `index` of batch `batch` stamping round `round` into the block that team
// member `slot` holds -> the first byte of the digest, or what went wrong. The warm-up is batch -1.
using WorkflowRound = std::function<Expected<std::uint8_t, Failure>(std::int64_t batch, std::uint8_t index,
                                                                    int round, int slot)>;

// The worker count for `activeProcessors`: at least 1, at most maxWorkflowWorkers.
int workflowWorkerCount(int activeProcessors);

// Unit n is round n mod 18 of worker (n / 18) mod workers in batch n / (workers x 18).
BenchmarkOutcome runCPUDeveloperWith(const std::stop_token& stop, int workers, const TimedSpan& span,
                                     const WorkflowRound& round);

// runCPUDeveloper on `workers` workers over `span`, with the real hashing.
BenchmarkOutcome runCPUDeveloperOver(const std::stop_token& stop, int workers, const TimedSpan& span);

}  // namespace tallyforge::BenchmarkRunner::detail
