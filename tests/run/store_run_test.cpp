/*
 * Drives a BenchmarkStore through runs on virtual time and checks its rows, log, summary,
 * selection and clock. Workloads are set before makeStore(); the test then starts a run and pumps
 * the loop until it has ended. Passes run on a worker thread and hand their outcomes back as
 * posted steps, so a run advances only while the loop is pumped. To act in the middle of a pass, a
 * test holds the workload at a Gate. That gate lives in the test body and the store in the
 * fixture, so the pass has to end before the body returns.
 */
#include <gtest/gtest.h>

#include "run/run_log.h"
#include "store_fixture.h"

namespace tallyforge::testing {
namespace {

using B = BenchmarkID;
using Lines = std::vector<std::string>;

TEST_F(StoreTest, StartsIdleWithOneRowPerBenchmark) {
    auto& s = makeStore();
    EXPECT_EQ(s.rows().size(), benchmarkCount);
    for (const auto& [id, row] : s.rows()) EXPECT_EQ(row, BenchmarkRowState{}) << rawValue(id);
    EXPECT_EQ(s.selectedID(), B::metalVisual);
    EXPECT_EQ(s.logLines(), (std::deque<std::string>{"Tallyforge ready"}));
    EXPECT_FALSE(s.isRunActive());
    EXPECT_EQ(s.currentRunElapsed(), 0);
    EXPECT_EQ(s.currentRunProgress(), 0);
}

TEST_F(StoreTest, SelectedRunRunsOnlyTheSelectionAndSummarisesIt) {
    workloads.set(B::ssdRandom, instant(okOutcome(1300, "5120.00", "IOPS")));
    auto& s = makeStore();
    s.setSelectedID(B::ssdRandom);
    s.runSelected();
    EXPECT_TRUE(s.isRunActive());
    waitForRunEnd();

    EXPECT_EQ(messages(s), (Lines{"Tallyforge ready", "Running SSD Random (Standard Mode)",
                                  "SSD Random: 1300.0 pts, 5120.00 IOPS",
                                  // the summary line carries the global total: 1300 x 1 / 13
                                  "Summary: 1/1 complete, total 100.00 pts", "Ready"}));
    EXPECT_EQ(s.selectedID(), B::ssdRandom);
    EXPECT_EQ(s.rows().at(B::ssdRandom).state, TestRunState::done);
    EXPECT_EQ(s.rows().at(B::ssdRandom).outcome->score, 1300);
    EXPECT_EQ(s.rows().at(B::cpuInteger).state, TestRunState::idle);
    ASSERT_TRUE(s.runSummary());
    EXPECT_EQ(s.runSummary()->title, "Selected Test Summary");
    EXPECT_EQ(s.runSummary()->total, 1);
    // The summary object holds the run's own score of 1300, while the log line spreads it over all
    // 13 benchmarks.
    EXPECT_DOUBLE_EQ(s.runSummary()->score, 1300);
    EXPECT_EQ(s.runningID(), std::nullopt);
}

// Eleven benchmarks score 100 each and two score nothing, so the total is 1100 / 13 = 84.62. The
// run leaves 17 lines: ready, start, thirteen results, summary and ready again. With a limit of 14
// the oldest three are dropped, which is why results are looked up from the end.
TEST_F(StoreTest, FullRunFollowsTheSelectionAndContinuesPastSkippedAndFailed) {
    workloads.set(
        B::openCLCompute,
        instant(BenchmarkOutcome::skipped("OpenCL is unavailable or no compatible device was found.")));
    workloads.set(B::ssdSequential,
                  instant(BenchmarkOutcome::failed("write failed: No space left on device")));
    auto& s = makeStore();
    s.runAll();
    waitForRunEnd();

    EXPECT_EQ(selections, std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()));
    EXPECT_EQ(s.selectedID(), B::ssdRandom);
    const auto lines = messages(s);
    ASSERT_EQ(lines.size(), logLineLimit);
    // The newest 14: start line and first benchmark are gone, the tail is intact.
    EXPECT_EQ(lines[lines.size() - 8], "OpenCL Compute: unavailable");
    EXPECT_EQ(lines[lines.size() - 7], "RAW CPU Decode: 100.00 pts, 5.00 IOPS");
    EXPECT_EQ(lines[lines.size() - 5], "SSD Sequential: failed");
    EXPECT_EQ(lines[lines.size() - 2], "Summary: 11/13 complete, total 84.62 pts");
    EXPECT_EQ(lines.back(), "Ready");
    EXPECT_EQ(s.rows().at(B::openCLCompute).state, TestRunState::skipped);
    EXPECT_EQ(s.rows().at(B::ssdSequential).state, TestRunState::failed);
    ASSERT_TRUE(s.runSummary());
    EXPECT_EQ(s.runSummary()->title, "Full Suite Summary");
    EXPECT_EQ((std::tuple{s.runSummary()->completed, s.runSummary()->skipped, s.runSummary()->failed,
                          s.runSummary()->total}),
              (std::tuple{11, 1, 1, 13}));
    EXPECT_EQ(s.completedCount(), 11);
}

TEST_F(StoreTest, RunRequestsWhileActiveOrUnwindingAreIgnoredSilently) {
    Gate gate;
    // This workload ignores its stop flag, which keeps the run active after stop() until the gate
    // opens, so the second pair of requests meets a run that is still unwinding.
    workloads.set(B::cpuFloating, gate.workload(okOutcome(100), /*returnOnStop=*/false));
    auto& s = makeStore();
    s.runAll();
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() == 1; }));
    EXPECT_EQ(s.runningID(), B::cpuFloating);
    const auto before = s.logLines();
    s.runAll();
    s.runSelected();
    // Runs any step the refused requests might have queued, so a late effect would show in the log
    // compared next.
    loop.runPosted();
    EXPECT_EQ(s.logLines(), before);

    s.stop();  // the pass keeps running: the run is unwinding
    const auto stopped = s.logLines();
    EXPECT_EQ(messages(s).back(), "Run stopped");
    EXPECT_TRUE(s.isRunActive());
    s.runAll();
    s.runSelected();
    loop.runPosted();
    EXPECT_EQ(s.logLines(), stopped);
    EXPECT_EQ(gate.entered(), 1);

    gate.open();
    waitForRunEnd();
    EXPECT_EQ(messages(s).back(), "Ready");
}

// A stopped run ends in two steps. stop() itself logs the stop, clears the clock and puts the
// interrupted row back to idle; "Ready" follows only after the workload has returned. The CPU
// Single-Core result, finished before the stop, stays in its row and in the log.
TEST_F(StoreTest, StopDuringAFullRunKeepsFinishedRowsAndBuildsNoSummary) {
    Gate gate;
    workloads.set(B::cpuFloating, gate.workload(okOutcome(999)));
    workloads.set(B::cpuInteger, instant(okOutcome(1300)));
    auto& s = makeStore();
    s.runAll();
    ASSERT_TRUE(loop.runUntil([&] { return s.runningID() == B::cpuFloating; }));
    // The store names the running benchmark on one thread and the workload is entered on another,
    // so the first wait does not cover this one. The stop has to reach a workload that is already
    // waiting.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    loop.advanceSeconds(3);
    EXPECT_GT(s.currentRunProgress(), 0);

    s.stop();
    EXPECT_EQ(messages(s).back(), "Run stopped");
    EXPECT_EQ(s.rows().at(B::cpuFloating), BenchmarkRowState{});  // idle, no outcome
    EXPECT_EQ(s.rows().at(B::cpuInteger).state, TestRunState::done);
    EXPECT_EQ(s.runningID(), std::nullopt);
    EXPECT_EQ(s.currentRunProgress(), 0);
    EXPECT_EQ(s.currentRunElapsed(), 0);

    waitForRunEnd();  // the workload saw its flag and returned; its outcome is dropped
    EXPECT_TRUE(gate.sawStop());
    EXPECT_EQ(s.rows().at(B::cpuFloating), BenchmarkRowState{});
    EXPECT_EQ(s.rows().at(B::cpuCrypto), BenchmarkRowState{});  // never reached
    EXPECT_FALSE(s.runSummary());
    const auto lines = messages(s);
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"Running full suite (Standard Mode)", "CPU Single-Core: 1300.0 pts, 5.00 IOPS",
                     "Run stopped", "Ready"}));
}

// The start line names what runs: the whole suite only when it is the whole suite.
TEST_F(StoreTest, TheStartLineNamesWhatRuns) {
    // The full-suite wording depends on which benchmarks are asked for, not on their order: the
    // reversed list gets it too, while a list with one missing is spelled out in the order given.
    const std::vector<BenchmarkID> every(allBenchmarkIDs.begin(), allBenchmarkIDs.end());
    const std::vector<BenchmarkID> reversed(every.rbegin(), every.rend());
    const std::vector<BenchmarkID> allButOne(every.begin(), every.end() - 1);
    const struct {
        std::vector<BenchmarkID> ids;
        std::string line;
    } cases[] = {
        {{B::cpuFloating, B::cineTile}, "Running CPU Multi-Core, CPU Tile Render (Standard Mode)"},
        {{B::cineTile, B::cpuFloating}, "Running CPU Tile Render, CPU Multi-Core (Standard Mode)"},
        {{B::ssdRandom}, "Running SSD Random (Standard Mode)"},
        {every, "Running full suite (Standard Mode)"},
        {reversed, "Running full suite (Standard Mode)"},
        {allButOne,
         "Running CPU Single-Core, CPU Multi-Core, CPU Workflow, Memory Stream, CPU Tile Render, "
         "GPU Visual Tour, Metal Compute, OpenCL Compute, RAW CPU Decode, RAW Metal Decode, "
         "SSD Sequential, SSD Real Speed (Standard Mode)"},
    };
    for (const auto& c : cases) {
        // Each case gets a new store, which replaces and destroys the one before. The observer
        // below refers to a local of this pass of the loop, so the run must have ended before the
        // next case starts.
        auto& s = makeStore();
        std::optional<std::string> first;  // the log keeps only its newest lines: catch it as it comes
        // Added after the store has logged its ready line, so the first log change seen here is
        // the start line.
        s.addObserver([&](StoreChange change) {
            if (change == StoreChange::log && !first) first = messages(s).back();
        });
        s.runBenchmarks(c.ids);
        waitForRunEnd();
        EXPECT_EQ(first, c.line);
    }
}

TEST_F(StoreTest, StopWhenIdleChangesNothing) {
    auto& s = makeStore();
    int changes = 0;
    s.addObserver([&](StoreChange) { ++changes; });
    s.stop();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.logLines(), (std::deque<std::string>{"Tallyforge ready"}));
}

// Value and unit are joined with a blank even when the unit is empty, so the line ends in one.
// Index 2 is the result line, after the ready and start lines.
TEST_F(StoreTest, OkOutcomeWithEmptyUnitStillLogsTheBlank) {
    workloads.set(B::cpuInteger, instant(okOutcome(250.5, "12.00", "")));
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(messages(s)[2], "CPU Single-Core: 250.50 pts, 12.00 ");
}

// An exception that left the worker thread would end the whole process, so it has to be caught
// around the workload and turned into a failed outcome that carries its text.
TEST_F(StoreTest, AWorkloadThatThrowsBecomesAFailedOutcome) {
    workloads.set(B::cpuInteger,
                  [](std::stop_token) -> BenchmarkOutcome { throw std::runtime_error("boom"); });
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(s.rows().at(B::cpuInteger).state, TestRunState::failed);
    EXPECT_EQ(s.rows().at(B::cpuInteger).outcome->detail, "The benchmark stopped with an error: boom");
}

TEST_F(StoreTest, ABenchmarkWithoutAWorkloadFailsAndTheRunGoesOn) {
    workloads = WorkloadTable{};
    workloads.set(B::ssdRandom, instant(okOutcome(10)));
    auto& s = makeStore();
    s.runBenchmarks({B::metalCompute, B::ssdRandom});
    waitForRunEnd();
    EXPECT_EQ(s.rows().at(B::metalCompute).outcome,
              BenchmarkOutcome::failed("This benchmark has no workload in this run."));
    EXPECT_EQ(messages(s)[2], "Metal Compute: failed");
    EXPECT_EQ(s.rows().at(B::ssdRandom).state, TestRunState::done);
}

// Destroying the store in mid-pass sets the stop flag, which ends the wait in the gate, and then
// joins the worker. The loop belongs to the fixture and outlives the store, so a step posted by
// the ending pass can still run afterwards and must not touch the store.
TEST_F(StoreTest, DestroyingTheStoreStopsAndJoinsThePassInFlight) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(1)));
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    loop.runPosted();
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    // The reference s dangles from here on, so the checks below use only the gate and the loop.
    store.reset();  // returns only once the worker thread has ended
    EXPECT_TRUE(gate.sawStop());
    loop.runPosted();  // its posted outcome finds the store gone
}

// --- Accuracy Mode --------------------------------------------------------------------------

TEST_F(StoreTest, AccuracyModeRunsThreePassesAndReportsTheMedian) {
    // Atomic because the workload counts it on the worker thread. It picks from a table of three
    // scores, and a fourth pass would read past the end.
    std::atomic<int> pass{0};
    workloads.set(B::cineTile, [&pass](std::stop_token) {
        const double scores[] = {500.5, 505.0, 495.0};
        const int i = pass++;
        return okOutcome(scores[i], std::to_string(i), "MPix/s", 2.0, "D.");
    });
    auto& s = makeStore();
    double target = 0;
    s.addObserver([&](StoreChange) { target = std::max(target, s.currentRunTargetSeconds()); });
    s.setAccuracyMode(true);
    s.setSelectedID(B::cineTile);
    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(target, 60);  // 20 s x 3 passes

    // The median of 500.5, 505.0 and 495.0 is the first pass, so its value "0" is logged, not that
    // of the last pass. The total is 500.5 / 13 = 38.50, the duration is the sum of three times
    // 2.0 s, and the spread is the 10 points between best and worst against about 500, or 2.0 %.
    EXPECT_EQ(messages(s), (Lines{"Tallyforge ready", "Running CPU Tile Render (Accuracy Mode)",
                                  "CPU Tile Render: Accuracy Mode 3x median", "CPU Tile Render: pass 1/3",
                                  "CPU Tile Render: pass 2/3", "CPU Tile Render: pass 3/3",
                                  "CPU Tile Render: 500.50 pts, 0 MPix/s",
                                  "Summary: 1/1 complete, total 38.50 pts", "Ready"}));
    const auto& outcome = *s.rows().at(B::cineTile).outcome;
    EXPECT_EQ(outcome.duration, 6.0);
    EXPECT_EQ(outcome.detail,
              "D. Accuracy Mode: median of 3 passes; pass scores 500.50, 505.00, 495.00 pts; spread 2.0%; "
              "confidence High.");
    EXPECT_EQ(s.runSummary()->title, "Selected Test Accuracy Summary");
}

// The mode is switched on while the first run waits at the gate, so that run keeps its single pass
// and plain title. The next run makes three passes, which brings the entries to 1 + 3 = 4; they
// return at once, because the gate stays open.
TEST_F(StoreTest, AccuracyModeIsReadOnceWhenTheRunStarts) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(100)));
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    s.setAccuracyMode(true);
    gate.open();
    waitForRunEnd();
    EXPECT_EQ(gate.entered(), 1);
    EXPECT_EQ(s.runSummary()->title, "Selected Test Summary");

    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(gate.entered(), 4);
    EXPECT_EQ(s.runSummary()->title, "Selected Test Accuracy Summary");
}

// A skipped pass leaves nothing to take a median of, so passes 2 and 3 are not started and the
// outcome is reported as it came, without the Accuracy Mode text.
TEST_F(StoreTest, AccuracyModeEndsAtTheFirstPassThatIsNotOk) {
    workloads.set(B::openCLCompute, instant(BenchmarkOutcome::skipped("none")));
    auto& s = makeStore();
    s.setAccuracyMode(true);
    s.setSelectedID(B::openCLCompute);
    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(messages(s),
              (Lines{"Tallyforge ready", "Running OpenCL Compute (Accuracy Mode)",
                     "OpenCL Compute: Accuracy Mode 3x median", "OpenCL Compute: pass 1/3",
                     "OpenCL Compute: unavailable", "Summary: 0/1 complete, total 0.00 pts", "Ready"}));
    EXPECT_EQ(s.rows().at(B::openCLCompute).outcome, BenchmarkOutcome::skipped("none"));
}

TEST_F(StoreTest, StopBetweenAccuracyPassesDropsTheBenchmark) {
    Gate gate;
    std::atomic<int> calls{0};
    // Pass 1 returns at once; a later call waits at the gate, whose workload is built and run on
    // the spot with the same stop token.
    workloads.set(B::memoryStream, [&](std::stop_token stop) {
        if (calls++ == 0) return okOutcome(10);
        return gate.workload(okOutcome(11))(stop);
    });
    auto& s = makeStore();
    s.setAccuracyMode(true);
    s.setSelectedID(B::memoryStream);
    s.runSelected();
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));  // pass 2 is in flight
    loop.runPosted();
    s.stop();
    waitForRunEnd();
    EXPECT_EQ(calls.load(), 2);
    // Pass 1 had scored 10, but a benchmark stopped before its last pass keeps nothing of it.
    EXPECT_EQ(s.rows().at(B::memoryStream), BenchmarkRowState{});
    const auto lines = messages(s);
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"Memory Stream: pass 1/3", "Memory Stream: pass 2/3", "Run stopped", "Ready"}));
}

// --- Clock and log --------------------------------------------------------------------------

TEST_F(StoreTest, ClockTicksProgressClampsAndResetsAfterTheRun) {
    Gate gate;
    workloads.set(B::ssdRealSpeed, gate.workload(okOutcome(1)));
    auto& s = makeStore();
    s.setSelectedID(B::ssdRealSpeed);
    s.runSelected();
    loop.runPosted();
    EXPECT_EQ(s.currentRunTargetSeconds(), 10);
    // Ticks come every 0.25 s of virtual time while the gate holds the pass. 0.2 s reaches none;
    // 0.5 s reaches the second and gives 0.5 / 10 = 0.05. At 30.5 s the ratio would be 3.05, so
    // progress is held at 1.0 while the elapsed time runs on.
    loop.advanceSeconds(0.2);
    EXPECT_EQ(s.currentRunElapsed(), 0);  // measured to the last 0.25 s tick
    loop.advanceSeconds(0.3);
    EXPECT_DOUBLE_EQ(s.currentRunElapsed(), 0.5);
    EXPECT_DOUBLE_EQ(s.currentRunProgress(), 0.05);
    loop.advanceSeconds(30);
    EXPECT_DOUBLE_EQ(s.currentRunElapsed(), 30.5);
    EXPECT_EQ(s.currentRunProgress(), 1.0);
    gate.open();
    waitForRunEnd();
    EXPECT_EQ(s.currentRunElapsed(), 0);
    EXPECT_EQ(s.currentRunProgress(), 0);
    EXPECT_EQ(s.currentRunStartedAt(), std::nullopt);
    EXPECT_EQ(s.currentRunTick(), loop.now());
    EXPECT_EQ(loop.activeTimerCount(), 1);  // only the temperature poll is left
}

TEST_F(StoreTest, LogKeepsTheNewestFourteenStampedLines) {
    auto& s = makeStore();
    loop.advance(std::chrono::hours(1) + std::chrono::seconds(2));
    for (int i = 1; i <= 20; ++i) s.appendLog("line " + std::to_string(i));
    ASSERT_EQ(s.logLines().size(), 14u);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(messages(s)[i], "line " + std::to_string(i + 7));
        EXPECT_TRUE(std::regex_match(s.logLines()[i], std::regex(R"(\[\d\d:\d\d:\d\d\] line \d+)")));
    }
    // The stamp is the loop's local wall time.
    const std::time_t now = std::chrono::system_clock::to_time_t(loop.now());
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp is 11 characters with its trailing blank, and 16 bytes hold it with the closing
    // null. Virtual time has not moved since the lines were appended, so the last one carries
    // exactly this stamp.
    char expected[16];
    std::strftime(expected, sizeof expected, "[%H:%M:%S] ", &local);
    EXPECT_EQ(s.logLines().back().substr(0, 11), expected);
}

}  // namespace
}  // namespace tallyforge::testing
