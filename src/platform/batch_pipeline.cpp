/*
 * Runs numbered tasks on a team of threads and folds each batch's words with XOR, so the order in
 * which tasks finish does not matter. Workers draw numbers from a shared counter, run the task
 * unlocked and add its word to one of two slots. next() waits for the awaited slot to fill,
 * empties it and lets the workers go one batch further. The mutex guards the counter, slots and
 * error.
 */
#include "platform/batch_pipeline.h"

#include <exception>
#include <utility>

namespace tallyforge {

BatchPipeline::BatchPipeline(int threads, std::int64_t tasksPerBatch, Task task)
    : perBatch_(tasksPerBatch > 0 ? tasksPerBatch : 0), task_(std::move(task)) {
    if (perBatch_ == 0) return;
    const int count = threads > 0 ? threads : 1;
    threads_.reserve(static_cast<std::size_t>(count));
    for (int slot = 0; slot < count; ++slot) {
        threads_.emplace_back([this, slot](std::stop_token stop) { work(stop, slot); });
    }
}

BatchPipeline::~BatchPipeline() {
    // Ask every thread first, so they wind down together rather than one join at a time.
    for (std::jthread& thread : threads_) thread.request_stop();
    threads_.clear();
}

Expected<std::uint64_t, Failure> BatchPipeline::next() {
    std::unique_lock lock(mutex_);
    if (error_) return unexpected(*error_);
    if (perBatch_ == 0) return std::uint64_t{0};
    Pending& awaited = pending_[handedOut_ % 2];
    batchDone_.wait(lock, [&] { return error_ || awaited.done == perBatch_; });
    if (error_) return unexpected(*error_);
    const std::uint64_t folded = awaited.folded;
    // Cleared under the same lock that advances `handedOut_`: the batch two further on shares this
    // slot and may start once the count moves.
    awaited = Pending{};
    ++handedOut_;
    lock.unlock();
    mayRunAhead_.notify_all();
    return folded;
}

void BatchPipeline::fail(Failure why) {
    {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(why);
    }
    batchDone_.notify_all();
    mayRunAhead_.notify_all();
}

void BatchPipeline::work(const std::stop_token& stop, int slot) {
    for (;;) {
        std::int64_t number = 0;
        {
            std::unique_lock lock(mutex_);
            // The number is claimed before the wait. With 4 tasks per batch, number 9 is task 1 of
            // batch 2 and waits until one batch is handed out.
            number = nextTask_++;
            const std::int64_t batch = number / perBatch_;
            mayRunAhead_.wait(lock, stop, [&] { return error_ || batch <= handedOut_ + 1; });
            if (stop.stop_requested() || error_) return;
        }
        const std::int64_t batch = number / perBatch_;
        // An exception leaving the thread's function would terminate the process, so a
        // std::exception becomes a failure value here.
        Expected<std::uint64_t, Failure> word = [&]() -> Expected<std::uint64_t, Failure> {
            try {
                return task_(batch, number % perBatch_, slot);
            } catch (const std::exception& error) {
                return unexpected(Failure(error.what()));
            }
        }();
        if (!word) return fail(word.error());
        bool complete = false;
        {
            std::lock_guard lock(mutex_);
            Pending& pending = pending_[batch % 2];
            pending.folded ^= *word;
            complete = ++pending.done == perBatch_;
        }
        if (complete) batchDone_.notify_one();
    }
}

}  // namespace tallyforge
