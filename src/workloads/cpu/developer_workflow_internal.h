#pragma once

// The run loop behind runCPUDeveloper with its round and worker count as parameters, so tests can
// count and steer rounds and inject failures. Not part of the engine's interface.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/expected.h"
#include "platform/failure.h"
#include "platform/free_running_loop.h"

namespace tallyforge::BenchmarkRunner {
class WorkflowReference;
}

namespace tallyforge::BenchmarkRunner::detail {

// One hashed block: worker `index` of batch `batch` stamping round `round` into the block that team
// member `slot` holds -> the first byte of the digest, or what went wrong. The warm-up is batch -1.
using WorkflowRound = std::function<Expected<std::uint8_t, Failure>(std::int64_t batch, std::uint8_t index,
                                                                    int round, int slot)>;

// The worker count for `activeProcessors`: at least 1, at most maxWorkflowWorkers.
int workflowWorkerCount(int activeProcessors);

// Unit n is round n mod 18 of worker (n / 18) mod workers in batch n / (workers x 18). With a
// reference and `check`, round digest bytes are compared with it: every timed unit's, or those of
// one batch after the span; a mismatch fails the run with its text.
BenchmarkOutcome runCPUDeveloperWith(const std::stop_token& stop, int workers, const TimedSpan& span,
                                     const WorkflowRound& round, const WorkflowReference* reference = nullptr,
                                     BenchmarkID id = BenchmarkID::cpuCrypto,
                                     const std::optional<WorkCheck>& check = std::nullopt);

// runCPUDeveloper on `workers` workers over `span`, with the real hashing.
BenchmarkOutcome runCPUDeveloperOver(const std::stop_token& stop, int workers, const TimedSpan& span,
                                     BenchmarkID id = BenchmarkID::cpuCrypto,
                                     const std::optional<WorkCheck>& check = std::nullopt);

}  // namespace tallyforge::BenchmarkRunner::detail
