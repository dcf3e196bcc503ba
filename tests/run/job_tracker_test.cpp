#include "run/job_tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

// What the jobs handed back, in order: their numbers (a stand-in for the owner's posted steps).
class Results {
public:
    void post(std::uint64_t number, bool sawStop = false) {
        std::lock_guard lock(mutex_);
        numbers_.push_back(number);
        sawStop_ = sawStop_ || sawStop;
        changed_.notify_all();
    }
    std::optional<std::uint64_t> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 20s, [&] { return numbers_.size() >= count; })) return std::nullopt;
        return numbers_[count - 1];
    }
    bool sawStop() {
        std::lock_guard lock(mutex_);
        return sawStop_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> numbers_;
    bool sawStop_ = false;
};

// A job that waits for its stop (or gives up after a while) and reports whether it saw it.
JobTracker::Work waitingForStop(Results& results) {
    return [&results](std::stop_token stop, std::uint64_t number) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        const bool stopped = never.wait_for(lock, stop, 20s, [] { return false; }) || stop.stop_requested();
        results.post(number, stopped);
    };
}

TEST(JobTrackerTest, OnlyTheResultOfTheJobInFlightCountsAndOnlyOnce) {
    JobTracker jobs;
    Results results;
    EXPECT_FALSE(jobs.busy());
    const std::uint64_t first =
        jobs.start([&](std::stop_token, std::uint64_t number) { results.post(number); });
    EXPECT_TRUE(jobs.busy());
    ASSERT_EQ(results.waitFor(1), first);
    EXPECT_FALSE(jobs.finish(first + 1)) << "a number no job has";
    EXPECT_TRUE(jobs.busy());
    EXPECT_TRUE(jobs.finish(first));
    EXPECT_FALSE(jobs.busy());
    EXPECT_FALSE(jobs.finish(first)) << "a result that came twice";

    // Numbers keep growing across jobs, with or without a thread, so an old result never matches.
    const std::uint64_t second = jobs.begin();
    EXPECT_GT(second, first);
    EXPECT_FALSE(jobs.finish(first));
    EXPECT_TRUE(jobs.finish(second));
    const std::uint64_t third =
        jobs.start([&](std::stop_token, std::uint64_t number) { results.post(number); });
    EXPECT_GT(third, second);
    ASSERT_EQ(results.waitFor(2), third);
    EXPECT_TRUE(jobs.finish(third));
}

TEST(JobTrackerTest, AStopReachesTheJobAndItsResultStillComesBack) {
    JobTracker jobs;
    Results results;
    const std::uint64_t number = jobs.start(waitingForStop(results));
    jobs.requestStop();
    ASSERT_EQ(results.waitFor(1), number);
    EXPECT_TRUE(results.sawStop());
    EXPECT_TRUE(jobs.finish(number));
}

TEST(JobTrackerTest, GoingAwayStopsTheJobAndWaitsForItsThread) {
    Results results;
    {
        JobTracker jobs;
        jobs.start(waitingForStop(results));
    }
    // The thread has ended: its result is already there.
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_TRUE(results.sawStop());
}

TEST(JobTrackerDeathTest, ASecondJobWhileOneIsInFlightIsABug) {
    EXPECT_DEATH(
        {
            JobTracker jobs;
            jobs.begin();
            jobs.begin();
        },
        "JobTracker: precondition failed: a job began while another was in flight");
}

}  // namespace
}  // namespace tallyforge
