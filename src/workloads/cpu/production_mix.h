#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double cpuProfileTargetSeconds = 15.0;
// Kernel rounds in one timed batch: each counted item of the timed loop is this many units.
inline constexpr int productionMixTimedRounds = 26;

// The CPU production mix shared by "CPU Single-Core" and "CPU Multi-Core": repeats batches of 26
// kernel rounds per worker on `workers` parallel workers until `targetSeconds` have passed (or
// `stop` is requested, looked at only between batches) and reports kernel rounds per second.
// `workers` must be at least 1 (anything less aborts: a caller's bug). `id` does not affect the
// result; `name` labels the primary line and `id` a computation error's text. Every word is checked
// against a reference computed on one thread before the span (`check` says which: all timed units,
// or one batch after the span); a mismatch is a failed outcome naming the worker. Otherwise status
// ok, also when stopped early.
BenchmarkOutcome runCPUWorkloadProfile(const std::stop_token& stop, int workers, BenchmarkID id,
                                       std::string name, double targetSeconds = cpuProfileTargetSeconds,
                                       const WorkCheck& check = {});

// Runs the kernel once on each of `workers` parallel workers (worker index 0 .. workers-1) with
// `roundsPerWorker` rounds each and returns the XOR of their words; 0 when workers is 0 or less.
// The same (workers, roundsPerWorker) always gives the same word on one build.
std::uint64_t runCPUMixedBatch(int workers, int roundsPerWorker);

}  // namespace tallyforge::BenchmarkRunner
