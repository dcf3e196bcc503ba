#include "workloads/cpu/workflow_batch_stream.h"

#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::BenchmarkRunner::detail {

WorkflowBatchStream::WorkflowBatchStream(const EVP_MD* md, int workers, int rounds,
                                         std::span<const std::uint8_t> seed)
    : md_(md),
      rounds_(rounds),
      perBatch_(workers > 0 && rounds > 0 ? static_cast<std::int64_t>(workers) * rounds : 0),
      seed_(seed) {
    error_ = batchShapeError(workers, seed.size());
    if (!error_.empty()) return;
    for (int worker = 0; worker < workers; ++worker) indexFold_ ^= static_cast<std::uint8_t>(worker);
    if (perBatch_ == 0) return;
    threads_.reserve(static_cast<std::size_t>(workers));
    for (int worker = 0; worker < workers; ++worker) {
        threads_.emplace_back([this](std::stop_token stop) { work(std::move(stop)); });
    }
}

WorkflowBatchStream::~WorkflowBatchStream() {
    // Ask every thread first, so they wind down together rather than one join at a time.
    for (std::jthread& thread : threads_) thread.request_stop();
    threads_.clear();
}

Expected<std::uint8_t, std::string> WorkflowBatchStream::next() {
    std::unique_lock lock(mutex_);
    if (!error_.empty()) return unexpected(error_);
    if (perBatch_ == 0) return indexFold_;
    Pending& awaited = pending_[returned_ % 2];
    batchDone_.wait(lock, [&] { return !error_.empty() || awaited.done == perBatch_; });
    if (!error_.empty()) return unexpected(error_);
    const std::uint8_t result = awaited.folded ^ indexFold_;
    awaited = Pending{};
    ++returned_;
    lock.unlock();
    mayRunAhead_.notify_all();
    return result;
}

void WorkflowBatchStream::fail(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = why;
    }
    batchDone_.notify_all();
    mayRunAhead_.notify_all();
}

void WorkflowBatchStream::work(std::stop_token stop) {
    HashingSlot slot;
    std::int64_t copiedFor = -1;
    for (;;) {
        std::int64_t task = 0;
        {
            std::unique_lock lock(mutex_);
            task = nextTask_++;
            const std::int64_t batch = task / perBatch_;
            mayRunAhead_.wait(lock, stop, [&] { return !error_.empty() || batch <= returned_ + 1; });
            if (stop.stop_requested() || !error_.empty()) return;
        }
        const std::int64_t batch = task / perBatch_;
        if (batch != copiedFor) {
            if (!copySeed(slot, seed_)) return fail(slot.error);
            copiedFor = batch;
        }
        const std::int64_t within = task % perBatch_;
        const std::uint8_t byte = hashRound(md_, slot, static_cast<std::uint8_t>(within / rounds_),
                                            static_cast<int>(within % rounds_), seed_);
        if (!slot.error.empty()) return fail(slot.error);
        bool complete = false;
        {
            std::lock_guard lock(mutex_);
            Pending& pending = pending_[batch % 2];
            pending.folded ^= byte;
            complete = ++pending.done == perBatch_;
        }
        if (complete) batchDone_.notify_one();
    }
}

}  // namespace tallyforge::BenchmarkRunner::detail
