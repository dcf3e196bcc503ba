// The job queue: jobs run in order on one thread, each result handed back on the owner's loop;
// a newer job of a kind drops the older one's result; a queue gone delivers nothing, dropping or
// finishing what was queued as it was made to; the owner never waits for a job to post one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/manual_loop.h"
#include "run/job_tracker.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

// A job that holds its thread until released, so the tests choose what is in flight.
class Gate {
public:
    void open() { released_.set_value(); }
    void pass() const { opened_.wait(); }

private:
    std::promise<void> released_;
    std::shared_future<void> opened_ = released_.get_future().share();
};

TEST(JobQueueTest, JobsRunInOrderOnOneThreadAndTheirResultsComeBackOnTheLoop) {
    ManualLoop loop;
    JobQueue queue(loop);
    std::vector<int> delivered;
    std::vector<std::thread::id> ranOn;
    std::mutex mutex;
    const auto owner = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        queue.post<int>(
            [i, &ranOn, &mutex] {
                std::lock_guard lock(mutex);
                ranOn.push_back(std::this_thread::get_id());
                return i * 10;
            },
            [&delivered, owner](int result) {
                EXPECT_EQ(std::this_thread::get_id(), owner);
                delivered.push_back(result);
            });
    }
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int>{0, 10, 20, 30, 40}));
    ASSERT_EQ(ranOn.size(), 5u);
    for (const auto& id : ranOn) {
        EXPECT_EQ(id, ranOn.front());
        EXPECT_NE(id, owner);
    }
}

TEST(JobQueueTest, ANewerJobOfAKindDropsTheOlderOnesResultButNotOtherKinds) {
    ManualLoop loop;
    Gate gate;  // outlives the queue, which waits for the jobs passing it
    JobQueue queue(loop);
    std::vector<std::string> delivered;
    const auto job = [&](const std::string& name) {
        return [&gate, name] {
            gate.pass();
            return name;
        };
    };
    const auto keep = [&](std::string result) { delivered.push_back(std::move(result)); };
    queue.postLatest<std::string>(1, job("trend A"), keep);
    queue.postLatest<std::string>(2, job("compare"), keep);
    queue.postLatest<std::string>(1, job("trend B"), keep);  // chosen before A came back
    queue.post<std::string>(job("runs"), keep);
    queue.postLatest<std::string>(3, job("dropped"), keep);
    queue.supersede(3);  // nothing needs it now
    gate.open();
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 3; }));
    loop.runUntil([] { return false; }, 100ms);  // and nothing more
    EXPECT_EQ(delivered, (std::vector<std::string>{"compare", "trend B", "runs"}));
}

TEST(JobQueueTest, PostingNeverWaitsForTheJobInFlight) {
    ManualLoop loop;
    Gate gate;
    JobQueue queue(loop, JobQueue::AtEnd::finish);
    std::atomic<int> ran = 0;
    queue.post<int>(
        [&] {
            gate.pass();
            return ++ran;
        },
        [](int) {});
    const auto start = std::chrono::steady_clock::now();
    queue.post<int>([&] { return ++ran; }, [](int) {});  // a second write while the first hangs
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(ran.load(), 0);
    gate.open();
}

// Going away: the results already posted are never delivered; the queued jobs are dropped or
// finished as the queue was made to.
TEST(JobQueueTest, AQueueGoneDeliversNothingAndDropsOrFinishesWhatWasQueued) {
    for (const auto atEnd : {JobQueue::AtEnd::drop, JobQueue::AtEnd::finish}) {
        ManualLoop loop;
        std::atomic<int> started = 0;
        std::atomic<int> ran = 0;
        int delivered = 0;
        Gate gate;
        std::thread release;
        {
            JobQueue queue(loop, atEnd);
            for (int i = 0; i < 3; ++i) {
                queue.post<int>(
                    [&] {
                        ++started;
                        gate.pass();
                        return ++ran;
                    },
                    [&delivered](int) { ++delivered; });
            }
            while (started.load() == 0) std::this_thread::yield();  // the first in flight
            release = std::thread([&gate] {
                std::this_thread::sleep_for(50ms);
                gate.open();
            });
        }  // waits here, with the first job still held
        release.join();
        EXPECT_EQ(ran.load(), atEnd == JobQueue::AtEnd::finish ? 3 : 1);
        loop.runPosted();
        EXPECT_EQ(delivered, 0);
    }
}

}  // namespace
}  // namespace tallyforge
