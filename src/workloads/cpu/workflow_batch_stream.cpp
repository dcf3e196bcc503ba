/*
 * Produces one checksum byte per batch of hashing rounds. The constructor checks the shape and
 * sets up a pipeline whose tasks each hash one round in a per-thread slot; next() takes the
 * batches' words and folds the worker indices in.
 */
#include "workloads/cpu/workflow_batch_stream.h"

namespace tallyforge::BenchmarkRunner::detail {

WorkflowBatchStream::WorkflowBatchStream(const EVP_MD* md, int workers, int rounds,
                                         std::span<const std::uint8_t> seed)
    : shapeError_(batchShapeError(workers, seed.size())) {
    // Leaves the pipeline empty; next() then reports the shape error, or yields 0 when there are
    // merely no workers.
    if (!shapeError_.empty() || workers <= 0) return;
    indexFold_ = workerIndexFold(workers);
    const std::int64_t perBatch = rounds > 0 ? static_cast<std::int64_t>(workers) * rounds : 0;
    slots_.resize(static_cast<std::size_t>(workers));
    // The callback keeps this and a view of the seed, so the stream must stay in place and the
    // seed's storage must outlive the pipeline.
    pipeline_.emplace(workers, perBatch,
                      [this, md, rounds, seed](std::int64_t batch, std::int64_t task,
                                               int slot) -> Expected<std::uint64_t, Failure> {
                          HashingSlot& mine = slots_[static_cast<std::size_t>(slot)];
                          // A slot copies the seed at its first task of a batch and reuses it for
                          // later ones. The batch is recorded only after the copy succeeds.
                          if (mine.copiedFor != batch) {
                              if (!copySeed(mine, seed)) return unexpected(Failure(mine.error));
                              mine.copiedFor = batch;
                          }
                          // Tasks are numbered worker by worker: with 4 rounds, task 9 is worker
                          // 2, round 1.
                          const std::uint8_t byte =
                              hashRound(md, mine, static_cast<std::uint8_t>(task / rounds),
                                        static_cast<int>(task % rounds), seed);
                          if (!mine.error.empty()) return unexpected(Failure(mine.error));
                          return byte;
                      });
}

Expected<std::uint8_t, std::string> WorkflowBatchStream::next() {
    if (!shapeError_.empty()) return unexpected(shapeError_);
    if (!pipeline_) return std::uint8_t{0};
    const auto word = pipeline_->next();
    if (!word) return unexpected(word.error().text());
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(*word) ^ indexFold_);
}

}  // namespace tallyforge::BenchmarkRunner::detail
