#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/expected.h"
#include "platform/failure.h"

namespace tallyforge {

// Batch after batch of independent tasks on a team of threads, for workloads that time whole
// batches. A thread with no task left in the batch being waited for goes on with the next
// batch's tasks instead of waiting for the slowest thread, so no thread idles at a batch's end;
// at most one batch runs ahead of the one being waited for. The threads start on construction;
// whatever they did beyond the last batch handed out is dropped with the pipeline.
class BatchPipeline {
public:
    // (batch, task, slot) -> the task's word, or why it failed. Tasks of a batch are numbered
    // 0 .. tasksPerBatch-1 and taken in order; `slot` (0 .. threads-1) is the running thread's, so
    // per-thread scratch can live in an array indexed by it.
    using Task =
        std::function<Expected<std::uint64_t, Failure>(std::int64_t batch, std::int64_t task, int slot)>;

    BatchPipeline(int threads, std::int64_t tasksPerBatch, Task task);
    // Stops the threads and joins them; a task already running finishes first.
    ~BatchPipeline();
    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // Waits for the next batch: the XOR of its task words (0 for a batch without tasks), or the
    // first failure of any task, then and ever after.
    Expected<std::uint64_t, Failure> next();

private:
    struct Pending {
        std::int64_t done = 0;
        std::uint64_t folded = 0;
    };

    void work(const std::stop_token& stop, int slot);
    void fail(Failure why);

    std::int64_t perBatch_;
    Task task_;

    std::mutex mutex_;
    std::condition_variable batchDone_;
    std::condition_variable_any mayRunAhead_;
    std::int64_t nextTask_ = 0;
    std::int64_t handedOut_ = 0;    // batches returned by next()
    Pending pending_[2];            // the awaited batch and the one after it, by batch number mod 2
    std::optional<Failure> error_;  // the first failure, kept for good

    std::vector<std::jthread> threads_;  // last: stopped and joined before the state they use goes
};

}  // namespace tallyforge
