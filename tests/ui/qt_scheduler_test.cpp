/*
 * Exercises the scheduler and the clock on the real Qt event loop and in real time. Posted steps
 * and timer callbacks run only while a test spins the loop, through the two helpers or a nested
 * loop, so a test sets up its work first and then spins. To show that something does not happen, a
 * test spins for several timer periods and checks that its counter stood still.
 */
#include "ui/qt_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tallyforge::ui {
namespace {

using namespace std::chrono_literals;

// Runs the Qt loop until `done` or `limit` passes; returns done().
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QElapsedTimer timer;
    timer.start();
    // Events are handled in slices of at most 5 ms, so the condition and the limit are looked at
    // again between slices.
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Keeps the loop turning for the whole span, which gives a step or timer that should be dead the
// chance to show itself.
void spinFor(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtSchedulerTest, PostsRunInOrderAndStepsPostedFromAStepRunAfterThoseAlreadyQueued) {
    QtScheduler scheduler;
    std::string trace;
    scheduler.post([&] {
        trace += "a";
        // Posted while "b" and "c" are already waiting, so "d" has to come last.
        scheduler.post([&] { trace += "d"; });
    });
    scheduler.post([&] { trace += "b"; });
    scheduler.post([&] { trace += "c"; });
    EXPECT_EQ(trace, "");  // never at once
    ASSERT_TRUE(spinUntil([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace, "abcd");
}

TEST(QtSchedulerTest, PostsFromABackgroundThreadRunOnTheLoopThreadInTheirOrder) {
    QtScheduler scheduler;
    std::vector<int> seen;
    std::vector<bool> onLoopThread;
    const auto loopThread = std::this_thread::get_id();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            scheduler.post([&, i] {
                seen.push_back(i);
                onLoopThread.push_back(std::this_thread::get_id() == loopThread);
            });
        }
    });
    // The loop thread is blocked in join() and handles no events, so the 100 steps are queued
    // before the first one runs. The vectors need no lock, since they are filled from the loop.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(std::count(onLoopThread.begin(), onLoopThread.end(), false), 0);
}

TEST(QtSchedulerTest, StepsStillQueuedWhenTheSchedulerGoesAwayNeverRun) {
    int ran = 0;
    {
        QtScheduler scheduler;
        for (int i = 0; i < 5; ++i) scheduler.post([&] { ++ran; });
    }
    spinFor(50ms);
    EXPECT_EQ(ran, 0);
}

TEST(QtSchedulerTest, RepeatingTimerFiresUntilItsHandleIsDestroyed) {
    QtScheduler scheduler;
    int ticks = 0;
    TimerHandle timer = scheduler.startRepeatingTimer(10ms, [&] { ++ticks; });
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }));
    timer.reset();
    // Count after the cancel; the 60 ms that follow would hold about six more ticks of a live
    // timer.
    const int atCancel = ticks;
    spinFor(60ms);
    EXPECT_EQ(ticks, atCancel);
}

TEST(QtSchedulerTest, OneShotTimerFiresOnceAndNotAtAllWhenCancelledFirst) {
    QtScheduler scheduler;
    int fired = 0;
    int cancelledFired = 0;
    TimerHandle once = scheduler.startOneShotTimer(10ms, [&] { ++fired; });
    TimerHandle cancelled = scheduler.startOneShotTimer(10ms, [&] { ++cancelledFired; });
    cancelled.reset();
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
    spinFor(60ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
}

TEST(QtSchedulerTest, ATimerMayDestroyItsOwnHandleInsideItsCallback) {
    QtScheduler scheduler;
    int ticks = 0;
    TimerHandle timer;
    timer = scheduler.startRepeatingTimer(5ms, [&] {
        // The handle is declared before the timer starts so that the callback can capture it by
        // reference. Resetting it here destroys the timer while its own callback is still on the
        // stack.
        ++ticks;
        timer.reset();
    });
    ASSERT_TRUE(spinUntil([&] { return ticks == 1; }));
    spinFor(40ms);
    EXPECT_EQ(ticks, 1);
}

TEST(QtSchedulerTest, AHandleThatOutlivesItsSchedulerIsSafeToDestroy) {
    TimerHandle timer;
    int ticks = 0;
    {
        QtScheduler scheduler;
        timer = scheduler.startRepeatingTimer(5ms, [&] { ++ticks; });
    }
    spinFor(30ms);
    // The scheduler is already gone, so the handle has to cope with a timer whose owner no longer
    // exists.
    timer.reset();
    EXPECT_EQ(ticks, 0);
}

// An open menu or a modal dialog runs a nested loop: the run clock must go on ticking inside it.
TEST(QtSchedulerTest, TimersAndPostsKeepRunningInsideANestedLoop) {
    QtScheduler scheduler;
    int ticks = 0;
    bool posted = false;
    TimerHandle timer = scheduler.startRepeatingTimer(10ms, [&] { ++ticks; });
    QEventLoop nested;
    // Fires only once the nested loop turns, so the post itself is made from inside that loop.
    QTimer::singleShot(0, [&] { scheduler.post([&] { posted = true; }); });
    QTimer::singleShot(150, &nested, &QEventLoop::quit);
    nested.exec();
    // In 150 ms a 10 ms timer could tick about 15 times; asking for 3 leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(posted);
}

TEST(QtClockTest, FollowsTheWallClock) {
    QtClock clock;
    const auto before = std::chrono::system_clock::now();
    const auto now = clock.now();
    // Holds only if the clock keeps full resolution: one cut to whole seconds could return a time
    // earlier than `before`.
    EXPECT_GE(now, before);
    EXPECT_LE(now - before, 5s);
}

}  // namespace
}  // namespace tallyforge::ui
