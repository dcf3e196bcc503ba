#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/expected.h"
#include "platform/failure.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr std::size_t workflowBlockBytes = 262'144;
inline constexpr double workflowTargetSeconds = 15.0;
// The kernel stamps the worker index into one byte, so a batch has at most this many workers.
inline constexpr int maxWorkflowWorkers = 256;

// The 256 KiB block every worker starts from: byte i = (i * 73 mod 256) XOR ((i >> 3) mod 256).
std::vector<std::uint8_t> makeWorkflowBaseBlock();

// "CPU Workflow": on min(active processors, 256) workers, hashes batches of 18 rounds per worker
// (stamp three bytes into a private copy of the base block, SHA-256 the whole block) until
// `targetSeconds` have passed or `stop` is requested and reports hashed MB/s. Each round is a unit
// of its own: the team's threads take rounds one after another and never wait for a batch to
// fill; the rounds done inside the span count. `id` does not affect the result. A failure of the
// digest library or of memory gives a failed outcome carrying its message; otherwise status ok,
// also when stopped early. Each round's digest byte is checked against a reference hashed on one
// thread before the span (`check` says which rounds: all timed ones, or one batch after the span);
// a mismatch is a failed outcome naming the worker, with `id` as the benchmark.
BenchmarkOutcome runCPUDeveloper(const std::stop_token& stop, BenchmarkID id,
                                 double targetSeconds = workflowTargetSeconds, const WorkCheck& check = {});

// Runs the worker kernel once on each of `workers` parallel workers (index 0 .. workers-1) with
// `roundsPerWorker` rounds over private copies of `seed` (at least 3 bytes; every byte is hashed)
// and returns the XOR of their result bytes; 0 when workers is 0 or less. More than
// maxWorkflowWorkers workers, a seed under 3 bytes, or a digest failure give the failure.
Expected<std::uint8_t, Failure> runCryptoBatch(int workers, int roundsPerWorker,
                                               std::span<const std::uint8_t> seed);

}  // namespace tallyforge::BenchmarkRunner
