#include <gtest/gtest.h>

#include "store_fixture.h"

namespace tallyforge::testing {
namespace {

using B = BenchmarkID;

// Advances virtual time in steps and lets each reading land before the next step, so the count
// of readings says exactly which timer fired.
class ThermalMonitorTest : public StoreTest {
protected:
    void advanceSettled(double seconds, double step = 0.25) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            loop.advanceSeconds(step);
            settle();
        }
    }
};

TEST_F(ThermalMonitorTest, ReadsAtOnceThenEveryFiveSecondsWhileIdle) {
    temperatureScript = {{61.0, std::nullopt}};
    auto& s = makeStore();
    EXPECT_EQ(readings.load(), 1);
    EXPECT_EQ(s.temperatureSnapshot().cpuCelsius, 61.0);
    EXPECT_EQ(s.temperatureSnapshot().gpuCelsius, std::nullopt);
    EXPECT_EQ(s.temperatureSnapshot().updatedAt, loop.now());
    advanceSettled(4.75);
    EXPECT_EQ(readings.load(), 1);
    advanceSettled(0.25);
    EXPECT_EQ(readings.load(), 2);
    advanceSettled(10);
    EXPECT_EQ(readings.load(), 4);
}

TEST_F(ThermalMonitorTest, PollsEveryTwoSecondsDuringARunAndFiveAgainAfter) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(1)));
    auto& s = makeStore();
    advanceSettled(1);  // one second into the 5 s period
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    loop.runPosted();
    settle();
    EXPECT_EQ(readings.load(), 2);  // the run start reads at once
    advanceSettled(6);
    EXPECT_EQ(readings.load(), 5);  // at 2, 4 and 6 s into the run
    gate.open();
    waitForRunEnd();
    EXPECT_EQ(readings.load(), 6);  // the run end reads at once
    advanceSettled(4.75);
    EXPECT_EQ(readings.load(), 6);
    advanceSettled(0.25);
    EXPECT_EQ(readings.load(), 7);
}

// Stopping a run starts the 5 s timer; the run's end then asks for 5 s again. That second call reads
// at once but keeps the running timer and its phase: the next tick comes 5 s after the stop, not
// 5 s after the run's end.
TEST_F(ThermalMonitorTest, TheSameIntervalKeepsTheRunningTimerAndItsPhase) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(1), /*returnOnStop=*/false));
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    loop.runPosted();
    settle();
    ASSERT_TRUE(gate.waitEntered(1));
    EXPECT_EQ(readings.load(), 2);  // construction and the run start
    s.stop();
    settle();
    EXPECT_EQ(readings.load(), 3);  // the stop reads at once and sets 5 s
    advanceSettled(3);
    EXPECT_EQ(readings.load(), 3);
    gate.open();
    waitForRunEnd();
    EXPECT_EQ(readings.load(), 4);  // the run's end reads at once and asks for 5 s again
    advanceSettled(1.75);           // 4.75 s after the stop
    EXPECT_EQ(readings.load(), 4);
    advanceSettled(0.25);  // 5 s after the stop: the kept timer fires
    EXPECT_EQ(readings.load(), 5);
    advanceSettled(5);
    EXPECT_EQ(readings.load(), 6);
    EXPECT_EQ(loop.activeTimerCount(), 1);
}

TEST_F(ThermalMonitorTest, ASlowReadingIsNeverOverlapped) {
    std::mutex mutex;
    std::condition_variable_any release;
    bool released = false;
    auto reader = [&]() -> TemperatureReading {
        ++readings;
        std::unique_lock lock(mutex);
        release.wait(lock, [&] { return released; });
        return {70.0, 50.0};
    };
    store = std::make_unique<BenchmarkStore>(loop, loop, workloads, reader);
    ASSERT_TRUE(loop.runUntil([&] { return readings.load() == 1; }));
    loop.advanceSeconds(30);  // six ticks pass while the first reading hangs
    loop.runPosted();
    EXPECT_EQ(readings.load(), 1);
    EXPECT_TRUE(store->isReadingTemperatures());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    release.notify_all();
    ASSERT_TRUE(loop.runUntil([&] { return !store->isReadingTemperatures(); }));
    EXPECT_EQ(store->temperatureSnapshot().gpuCelsius, 50.0);
}

TEST_F(ThermalMonitorTest, PeaksFollowReadingsOnlyWhileABenchmarkRuns) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(1)));
    // Construction, then idle tick at 5 s (80: not a peak), then run start, and run ticks.
    temperatureScript = {{50.0, std::nullopt}, {80.0, std::nullopt}, {60.0, std::nullopt},
                         {61.0, std::nullopt}, {64.5, std::nullopt}, {63.0, std::nullopt}};
    auto& s = makeStore();
    advanceSettled(5);
    EXPECT_EQ(s.temperatureSnapshot().cpuCelsius, 80.0);
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    loop.runPosted();
    settle();
    advanceSettled(6);
    gate.open();
    waitForRunEnd();
    ASSERT_TRUE(s.runSummary());
    // The run starts from the snapshot at its start (80), which no run reading exceeds.
    EXPECT_EQ(s.runSummary()->peakCPU, 80.0);
    EXPECT_EQ(s.runSummary()->peakGPU, std::nullopt);
}

TEST_F(ThermalMonitorTest, RunPeakIsTheHighestReadingOfTheRun) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(1)));
    temperatureScript = {{std::nullopt, std::nullopt}, {61.0, 40.0}, {64.5, 39.0}, {63.0, 41.0}};
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    loop.runPosted();
    settle();
    advanceSettled(4);
    gate.open();
    waitForRunEnd();
    ASSERT_TRUE(s.runSummary());
    EXPECT_EQ(s.runSummary()->peakCPU, 64.5);
    EXPECT_EQ(s.runSummary()->peakGPU, 41.0);
}

}  // namespace
}  // namespace tallyforge::testing
