/*
 * Checks small platform services against facts that the system or a standard fixes: the layout of
 * a UUID, the CPU affinity mask, index coverage of a parallel loop and a minimum sleep time. The
 * parallel tests let loop bodies record what happened in shared counters and compare these after
 * the call returns, which relies on the call blocking until its iterations are done.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "platform/uuid.h"

namespace tallyforge {
namespace {

TEST(UuidTest, VersionFourVariantAndUniqueness) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = makeUuidV4();
        const std::string text = id.text();
        ASSERT_EQ(text.size(), 36u);
        // The text is grouped 8-4-4-4-12 with hyphens at 8, 13, 18 and 23. Index 14 therefore
        // starts the third group, which holds the version, and index 19 starts the fourth, whose
        // top bits 10 allow just 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        // Letters must be upper case; the variant check above depends on that too.
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ProcessorsTest, FollowsTheAffinityMask) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(activeProcessorCount(), CPU_COUNT(&original));

    // Restrict a fresh thread to one CPU; its count follows.
    int counted = 0;
    // A pid of 0 means the calling thread, so narrowing the mask in a separate thread leaves the
    // test runner's own mask alone. The join also makes counted ready to read.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
        counted = activeProcessorCount();
    }).join();
    EXPECT_EQ(counted, 1);
}

TEST(ParallelForTest, RunsEveryIndexExactlyOnce) {
    for (const std::int64_t count : {0, 1, 7, 1000}) {
        std::vector<int> hits(static_cast<std::size_t>(count), 0);
        // The counters are plain ints because distinct indexes touch distinct elements. With a
        // count of 0 the vector is empty, so the body must not run at all.
        parallelFor(count, [&](std::int64_t i) { hits[static_cast<std::size_t>(i)] += 1; });
        for (int h : hits) ASSERT_EQ(h, 1) << count;
    }
}

TEST(ParallelForTest, CoarseIterationsRunConcurrently) {
    const int threads = activeProcessorCount();
    if (threads < 2) GTEST_SKIP() << "one processor";
    // Every iteration waits until two are inside at once; serial execution would never get there.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    parallelFor(2, 2, [&](std::int64_t) {
        inside.fetch_add(1);
        const auto deadline = monotonicSeconds() + 5.0;
        while (inside.load() < 2 && monotonicSeconds() < deadline) std::this_thread::yield();
        if (inside.load() >= 2) overlapped = true;
    });
    EXPECT_TRUE(overlapped.load());
}

TEST(ParallelForTest, SlotsStayInRangeAndAreNeverSharedByRunningIterations) {
    for (const int threads : {1, 3, 8}) {
        std::vector<std::atomic<int>> occupied(static_cast<std::size_t>(threads));
        std::atomic<int> outOfRange{0};
        std::atomic<int> shared{0};
        std::atomic<std::int64_t> done{0};
        parallelForWithSlots(200, threads, [&](std::int64_t, int slot) {
            // The range is checked before the slot is used as an index, so a bad slot is counted
            // instead of writing outside the vector.
            if (slot < 0 || slot >= threads) {
                ++outOfRange;
                return;
            }
            auto& mine = occupied[static_cast<std::size_t>(slot)];
            // fetch_add returns the earlier value, so anything but 0 means another iteration holds
            // this slot now. The sleep below widens the window in which such an overlap would
            // show.
            if (mine.fetch_add(1) != 0) ++shared;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            mine.fetch_sub(1);
            ++done;
        });
        EXPECT_EQ(outOfRange.load(), 0) << threads;
        EXPECT_EQ(shared.load(), 0) << threads;
        EXPECT_EQ(done.load(), 200) << threads;
    }
}

TEST(ClockTest, MonotonicNanosecondsAdvance) {
    const auto a = monotonicNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto b = monotonicNanoseconds();
    // sleep_for waits at least the time asked, so 2 ms is a sound lower bound; there is no upper
    // one because the scheduler may wake the thread late.
    EXPECT_GE(b - a, 2'000'000u);
}

}  // namespace
}  // namespace tallyforge
