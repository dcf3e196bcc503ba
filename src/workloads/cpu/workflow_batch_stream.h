#pragma once

// The CPU Workflow's timed batches, hashed back to back. Not part of the engine's interface.

#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/batch_pipeline.h"
#include "platform/expected.h"
#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::BenchmarkRunner::detail {

// Batch after batch of `workers` x `rounds` rounds on one thread per worker, each batch's result
// exactly what one runCryptoBatch(workers, rounds, seed) returns. Rounds are taken one at a time
// and threads run ahead into the next batch (see BatchPipeline); a thread copies the seed afresh
// on entering each batch. The threads start on construction.
class WorkflowBatchStream {
public:
    WorkflowBatchStream(const EVP_MD* md, int workers, int rounds, std::span<const std::uint8_t> seed);

    // Waits for the next batch and returns its XOR byte, or what went wrong (then and ever after).
    Expected<std::uint8_t, std::string> next();

private:
    std::string shapeError_;
    std::uint8_t indexFold_ = 0;  // every batch XORs in each worker's index once
    std::vector<HashingSlot> slots_;
    std::optional<BatchPipeline> pipeline_;  // last: its threads stop before the slots go
};

}  // namespace tallyforge::BenchmarkRunner::detail
