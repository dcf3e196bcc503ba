/*
 * Tests a pipeline that runs numbered batches of tasks on several threads and hands out, through
 * next(), one word per batch: the XOR of its tasks' words. The tasks passed in here record what
 * ran, on which slot and how often, and the tests compare that with the words returned. They also
 * cover failing tasks, empty batches and destruction while work is pending. Recording variables
 * outlive the pipeline, since its threads may still be working ahead when a test stops calling
 * next().
 */
#include "platform/batch_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace tallyforge {
namespace {

// Gives tasks distinguishable words; the unsigned product simply wraps. Batch 0 with three tasks
// yields 1, 130 and 261, which XOR to 390. The batch part cancels out over an even number of
// tasks, so the counts used with it are odd to keep batches apart.
std::uint64_t wordOf(std::int64_t batch, std::int64_t task) {
    return (static_cast<std::uint64_t>(batch) * 0x9E3779B97F4A7C15ULL) ^
           (static_cast<std::uint64_t>(task) << 7) ^ static_cast<std::uint64_t>(task * task + 1);
}

// Records which (batch, task) pairs ran and on which slots, from any thread.
struct Ledger {
    std::mutex mutex;
    // A multiset, because a task that ran twice must show up as a count of 2.
    std::multiset<std::pair<std::int64_t, std::int64_t>> ran;
    std::int64_t furthestBatch = -1;
    bool slotOutOfRange = false;

    void note(std::int64_t batch, std::int64_t task, int slot, int threads) {
        std::lock_guard lock(mutex);
        ran.emplace(batch, task);
        furthestBatch = std::max(furthestBatch, batch);
        slotOutOfRange |= slot < 0 || slot >= threads;
    }
};

TEST(BatchPipelineTest, EachBatchFoldsExactlyItsOwnTasksAndRunsAtMostOneAhead) {
    // Covers a single thread, more tasks than threads, and more threads than tasks.
    for (const auto& [threads, perBatch] : {std::pair{1, 5}, std::pair{3, 7}, std::pair{8, 3}}) {
        Ledger ledger;
        constexpr int batches = 6;
        {
            // The inner scope destroys the pipeline before the ledger is checked, so no task is
            // still adding to it.
            BatchPipeline pipeline(
                threads, perBatch,
                [&, threads = threads](std::int64_t batch, std::int64_t task,
                                       int slot) -> Expected<std::uint64_t, Failure> {
                    ledger.note(batch, task, slot, threads);
                    // Uneven delays of 0, 100 and 200 microseconds make tasks finish out of order.
                    std::this_thread::sleep_for(std::chrono::microseconds(100 * (task % 3)));
                    return wordOf(batch, task);
                });
            for (int batch = 0; batch < batches; ++batch) {
                std::uint64_t expected = 0;
                for (std::int64_t task = 0; task < perBatch; ++task) expected ^= wordOf(batch, task);
                const auto got = pipeline.next();
                ASSERT_TRUE(got) << got.error().text();
                EXPECT_EQ(*got, expected) << threads << " threads, batch " << batch;
            }
        }
        std::lock_guard lock(ledger.mutex);
        for (int batch = 0; batch < batches; ++batch) {
            for (std::int64_t task = 0; task < perBatch; ++task)
                EXPECT_EQ(ledger.ran.count({batch, task}), 1u) << batch << "/" << task;
        }
        // Batches 0 to 5 were taken, so 6 is the next one due and 7 the one ahead of it.
        EXPECT_LE(ledger.furthestBatch, batches + 1) << "ran more than one batch ahead";
        EXPECT_FALSE(ledger.slotOutOfRange);
    }
}

TEST(BatchPipelineTest, TwoRunningTasksNeverShareASlot) {
    constexpr int threads = 4;
    std::vector<std::atomic<int>> occupied(threads);
    std::atomic<int> shared{0};
    BatchPipeline pipeline(threads, 16,
                           [&](std::int64_t, std::int64_t, int slot) -> Expected<std::uint64_t, Failure> {
                               // fetch_add returns the earlier count, so anything but 0 means
                               // another running task holds this slot. The sleep keeps the slot
                               // occupied long enough for an overlap to show.
                               if (occupied[static_cast<std::size_t>(slot)].fetch_add(1) != 0) ++shared;
                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                               occupied[static_cast<std::size_t>(slot)].fetch_sub(1);
                               return std::uint64_t{0};
                           });
    for (int batch = 0; batch < 4; ++batch) ASSERT_TRUE(pipeline.next());
    EXPECT_EQ(shared.load(), 0);
}

TEST(BatchPipelineTest, AFailedOrThrowingTaskFailsTheStreamForGood) {
    struct Case {
        const char* name;
        BatchPipeline::Task task;
        std::string message;
    };
    const Case cases[] = {
        {"error value",
         [](std::int64_t, std::int64_t task, int) -> Expected<std::uint64_t, Failure> {
             if (task == 3) return unexpected(Failure("digest broke"));
             return std::uint64_t{1};
         },
         "digest broke"},
        {"exception",
         [](std::int64_t, std::int64_t task, int) -> Expected<std::uint64_t, Failure> {
             if (task == 3) throw std::runtime_error("no memory left");
             return std::uint64_t{1};
         },
         "no memory left"},
    };
    for (const Case& c : cases) {
        BatchPipeline pipeline(2, 5, c.task);
        // The second call must report the same error rather than move on to another batch.
        for (int call = 0; call < 2; ++call) {
            const auto got = pipeline.next();
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().text(), c.message) << c.name;
        }
    }
}

// next() on a thread of its own, so a pipeline that never answers fails the test instead of blocking
// it. Such a pipeline is abandoned (leaked) rather than joined forever.
std::optional<Expected<std::uint64_t, Failure>> nextWithin(std::unique_ptr<BatchPipeline>& pipeline,
                                                           std::chrono::seconds limit) {
    // Shared with the detached thread, which may still need the promise after this function has
    // timed out and returned.
    auto answer = std::make_shared<std::promise<Expected<std::uint64_t, Failure>>>();
    auto future = answer->get_future();
    // The thread holds only a raw pointer, so on a timeout the owner gives the pipeline up without
    // destroying it; next() may still be running inside.
    std::thread([running = pipeline.get(), answer] { answer->set_value(running->next()); }).detach();
    if (future.wait_for(limit) == std::future_status::timeout) {
        (void)pipeline.release();
        return std::nullopt;
    }
    return future.get();
}

// A failure without a text is still a failure: it ends the stream instead of leaving next()
// waiting for a task that no thread will finish.
TEST(BatchPipelineTest, AFailureWithoutATextStillEndsTheStream) {
    auto pipeline = std::make_unique<BatchPipeline>(
        2, 5, [](std::int64_t, std::int64_t task, int) -> Expected<std::uint64_t, Failure> {
            if (task == 3) return unexpected(Failure(""));
            return std::uint64_t{1};
        });
    const auto got = nextWithin(pipeline, std::chrono::seconds(20));
    // The outer optional is empty only on a timeout; the inner value tells success from failure.
    ASSERT_TRUE(got) << "next() never returned";
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error().text(), Failure::unexplained);
}

TEST(BatchPipelineTest, ABatchWithoutTasksIsZeroAndStartsNoThread) {
    std::atomic<int> calls{0};
    BatchPipeline pipeline(4, 0, [&](std::int64_t, std::int64_t, int) -> Expected<std::uint64_t, Failure> {
        ++calls;
        return std::uint64_t{1};
    });
    // An XOR over no tasks is 0.
    EXPECT_EQ(pipeline.next(), std::uint64_t{0});
    EXPECT_EQ(calls.load(), 0);
}

// Two batches of 20000 one-millisecond tasks on two threads are 20 s of work; dropping the
// pipeline must only wait for the tasks already running.
TEST(BatchPipelineTest, DroppingItStopsTheThreadsAfterTheirRunningTask) {
    std::atomic<int> calls{0};
    double dropped = 0;
    {
        BatchPipeline pipeline(2, 20000,
                               [&](std::int64_t, std::int64_t, int) -> Expected<std::uint64_t, Failure> {
                                   ++calls;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   return std::uint64_t{0};
                               });
        // Waits up to five seconds for a first task, so that the drop happens while work is under
        // way.
        const double started = monotonicSeconds();
        while (calls.load() == 0 && monotonicSeconds() - started < 5.0) std::this_thread::yield();
        // Taken as the last step in the scope, so the difference below measures only the
        // destructor.
        dropped = monotonicSeconds();
    }
    EXPECT_LT(monotonicSeconds() - dropped, 2.0);
    const int ranBeforeDrop = calls.load();
    EXPECT_GT(ranBeforeDrop, 0);
    // Twenty times a task's own sleep, enough for a surviving thread to raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), ranBeforeDrop) << "a thread kept running after the pipeline was gone";
}

}  // namespace
}  // namespace tallyforge
