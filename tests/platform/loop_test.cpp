/*
 * Tests two loops that run timers and posted steps. ManualLoop has a virtual clock that the test
 * moves with advance, so exact times and orders can be checked without waiting; EventLoop runs in
 * real time until quit. In both, a timer lives as long as its TimerHandle, so tests keep the
 * handles in variables.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/manual_loop.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

TEST(ManualLoopTest, TimersFireAtTheirVirtualTimesInOrder) {
    ManualLoop loop;
    std::vector<std::string> events;
    auto fast = loop.startRepeatingTimer(
        250ms, [&] { events.push_back("fast@" + std::to_string(loop.elapsed() / 1ms)); });
    auto once = loop.startOneShotTimer(600ms, [&] {
        events.push_back("once@" + std::to_string(loop.elapsed() / 1ms));
        loop.post([&] { events.push_back("posted-by-once"); });
    });
    // The step posted at 600 runs before the timer due at 750, and a timer due exactly at the end
    // of the advance, at 1000, still fires.
    loop.advance(1s);
    EXPECT_EQ(events, (std::vector<std::string>{"fast@250", "fast@500", "once@600", "posted-by-once",
                                                "fast@750", "fast@1000"}));
    EXPECT_EQ(loop.activeTimerCount(), 1);  // the one-shot is gone
}

TEST(ManualLoopTest, DestroyingTheHandleStopsTheTimerEvenFromItsOwnTick) {
    ManualLoop loop;
    int ticks = 0;
    TimerHandle timer;
    timer = loop.startRepeatingTimer(1s, [&] {
        // The callback destroys the handle of the timer that is running it, so of ten possible
        // ticks just two happen.
        if (++ticks == 2) timer.reset();
    });
    loop.advance(10s);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.activeTimerCount(), 0);
}

TEST(ManualLoopTest, HandleOutlivingTheLoopIsHarmless) {
    TimerHandle timer;
    {
        ManualLoop loop;
        timer = loop.startRepeatingTimer(1s, [] {});
    }
    timer.reset();  // must not touch the destroyed loop
    SUCCEED();
}

TEST(ManualLoopTest, VirtualWallClockMovesOnlyWithAdvance) {
    ManualLoop loop;
    const auto start = loop.now();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(loop.now(), start);
    loop.advanceSeconds(2.5);
    EXPECT_EQ(loop.now() - start, std::chrono::duration_cast<WallTime::duration>(2500ms));
}

TEST(ManualLoopTest, RunUntilWaitsForStepsPostedByOtherThreads) {
    ManualLoop loop;
    bool arrived = false;
    std::jthread worker([&] {
        std::this_thread::sleep_for(20ms);
        // The flag needs no lock because the posted step runs on the thread that is inside
        // runUntil, not on the worker.
        loop.post([&] { arrived = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return arrived; }));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 10ms));
}

TEST(EventLoopTest, RunsPostedStepsAndTimersUntilQuit) {
    EventLoop loop;
    std::vector<std::string> events;
    TimerHandle tick = loop.startRepeatingTimer(5ms, [&] {
        events.push_back("tick");
        // The posted entry counts too, so the second tick makes three and quits; run then returns
        // the 7 given here.
        if (events.size() == 3) loop.quit(7);
    });
    std::jthread worker([&] { loop.post([&] { events.insert(events.begin(), "posted"); }); });
    // Joining first ensures the step is queued before the loop starts.
    worker.join();
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(events, (std::vector<std::string>{"posted", "tick", "tick"}));
}

}  // namespace
}  // namespace tallyforge
