#pragma once

// The CPU Workflow's timed batches, hashed back to back. Not part of the engine's interface.

#include <openssl/evp.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/expected.h"

namespace tallyforge::BenchmarkRunner::detail {

// Batch after batch of `workers` x `rounds` rounds, each batch's result exactly what one
// runCryptoBatch(workers, rounds, seed) returns. One thread per worker takes rounds one at a time;
// a thread with nothing left in the batch being waited for goes on with the next batch's rounds
// instead of waiting for the slowest thread, so the threads never idle at a batch's end. At most one
// batch runs ahead of the one being waited for, and a thread copies the seed afresh on entering
// each batch. Threads start on construction; whatever they did beyond the last batch returned is
// dropped with the stream.
class WorkflowBatchStream {
public:
    WorkflowBatchStream(const EVP_MD* md, int workers, int rounds, std::span<const std::uint8_t> seed);
    // Stops the threads and joins them; a round being hashed finishes first.
    ~WorkflowBatchStream();
    WorkflowBatchStream(const WorkflowBatchStream&) = delete;
    WorkflowBatchStream& operator=(const WorkflowBatchStream&) = delete;

    // Waits for the next batch and returns its XOR byte, or what went wrong (then and ever after).
    Expected<std::uint8_t, std::string> next();

private:
    struct Pending {
        std::int64_t done = 0;
        std::uint8_t folded = 0;
    };

    void work(std::stop_token stop);
    void fail(const std::string& why);

    const EVP_MD* md_;
    int rounds_;
    std::int64_t perBatch_;
    std::span<const std::uint8_t> seed_;
    std::uint8_t indexFold_ = 0;  // every batch XORs in each worker's index once

    std::mutex mutex_;
    std::condition_variable batchDone_;
    std::condition_variable_any mayRunAhead_;
    std::int64_t nextTask_ = 0;
    std::int64_t returned_ = 0;  // batches handed out by next()
    Pending pending_[2];         // the awaited batch and the one after it, by batch number mod 2
    std::string error_;

    std::vector<std::jthread> threads_;  // last: stopped and joined before the state they use goes
};

}  // namespace tallyforge::BenchmarkRunner::detail
