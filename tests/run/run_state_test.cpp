/*
 * Checks the run state first as a bare value and then as a store reports it while a run is
 * started, stopped and unwound. The first tests call the state functions directly. The store tests
 * keep the manual loop still, or hold the workload at a Gate, so that the state is read at a known
 * point, and then turn the loop until the run has ended.
 */
#include "run/run_state.h"

#include <gtest/gtest.h>

#include <string>

#include "store_fixture.h"

namespace tallyforge {
namespace {

TEST(RunStateTest, EveryStateHasItsName) {
    const std::pair<RunState, std::string_view> names[] = {{RunState::idle, "idle"},
                                                           {RunState::starting, "starting"},
                                                           {RunState::running, "running"},
                                                           {RunState::stopping, "stopping"}};
    for (const auto& [state, name] : names) EXPECT_EQ(runStateName(state), name);
}

TEST(RunStateTest, MovesForwardAndSkipsAhead) {
    RunState state = RunState::starting;
    advanceRunState(state, RunState::running);
    EXPECT_EQ(state, RunState::running);
    RunState early = RunState::starting;
    advanceRunState(early, RunState::stopping);  // a stop before the first step
    EXPECT_EQ(early, RunState::stopping);
}

TEST(RunStateDeathTest, AStepBackOrInPlaceIsABug) {
    for (const auto& [from, to] :
         {std::pair{RunState::running, RunState::starting}, std::pair{RunState::stopping, RunState::running},
          std::pair{RunState::stopping, RunState::stopping}}) {
        // EXPECT_DEATH runs the block in a child process and matches the text against its stderr,
        // so the abort doesn't end the test program. The last pair, stopping to stopping, shows
        // that staying in place is refused like a step back.
        EXPECT_DEATH(
            {
                RunState state = from;
                advanceRunState(state, to);
            },
            "precondition failed: a run state only moves forward")
            << runStateName(from) << " to " << runStateName(to);
    }
}

}  // namespace

namespace testing {
namespace {

using B = BenchmarkID;

// The store's run goes idle, starting, running, stopping and idle again; a stop while it unwinds
// and a stop when idle change nothing.
TEST_F(StoreTest, TheRunStateMovesForwardThroughAStoppedRun) {
    Gate gate;
    // This pass ignores its stop flag and stays blocked until gate.open(), so the run is still
    // unwinding when the checks after stop() are made.
    workloads.set(B::cpuInteger, gate.workload(okOutcome(100), /*returnOnStop=*/false));
    auto& s = makeStore();
    EXPECT_EQ(s.runState(), RunState::idle);
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    // The loop has not turned since runSelected(), so the workload can't have been entered yet.
    EXPECT_EQ(s.runState(), RunState::starting);
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() == 1; }));
    EXPECT_EQ(s.runState(), RunState::running);

    s.stop();
    EXPECT_EQ(s.runState(), RunState::stopping);
    EXPECT_TRUE(s.isRunActive());
    // Taken after the first stop, so that the comparison below covers the second stop alone.
    const auto stopped = s.logLines();
    int changes = 0;
    const int token = s.addObserver([&](StoreChange) { ++changes; });
    s.stop();
    EXPECT_EQ(changes, 0) << "a second stop while the run unwinds";
    EXPECT_EQ(s.logLines(), stopped);
    s.removeObserver(token);

    gate.open();
    waitForRunEnd();
    EXPECT_EQ(s.runState(), RunState::idle);
    EXPECT_EQ(messages(s).back(), "Ready");
}

// A stop before the run's first step: the run still starts and ends at once, without a benchmark.
TEST_F(StoreTest, AStopBeforeTheFirstStepEndsTheRunWithoutABenchmark) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(100)));
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    // No loop turn lies between the request and the stop, so the state goes from starting straight
    // to stopping.
    s.stop();
    EXPECT_EQ(s.runState(), RunState::stopping);
    waitForRunEnd();
    EXPECT_EQ(s.runState(), RunState::idle);
    EXPECT_EQ(gate.entered(), 0);
    EXPECT_EQ(s.rows().at(B::cpuInteger), BenchmarkRowState{});
    EXPECT_FALSE(s.runSummary());
    EXPECT_EQ(messages(s).back(), "Ready");
}

}  // namespace
}  // namespace testing
}  // namespace tallyforge
