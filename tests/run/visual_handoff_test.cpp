/*
 * Checks how the store hands a benchmark to a window and takes the run back from it. A fake
 * presenter logs each window the store opens, and the tests then play the scene or the user by
 * calling the request's callbacks or closing the window. The measured scene, metalVisual, holds up
 * the run until its completion reports an outcome; themed windows only accompany a workload and
 * carry no completion. Callbacks take effect through the test loop, so a test runs posted steps
 * before it looks at the store.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/temp_directory.h"
#include "run/run_conditions.h"
#include "store_fixture.h"

namespace tallyforge::testing {
namespace {

using B = BenchmarkID;

// What the fake presenter opened: the request and what the store did to the window.
struct OpenedWindow {
    BenchmarkWindowRequest request;
    bool completed = false;
    int closes = 0;
    // Holds the value of `completed` at the first close, which shows whether the store marked the
    // window before closing it.
    bool completedBeforeClose = false;

    // The user closes the window, as the window controller reacts to it.
    void closeByUser() {
        if (completed) return;
        // Set before the completion is called, so a completion that leads back to close() cannot
        // report a second time.
        completed = true;
        // Only the measured scene reports that it was closed; a themed window closes silently.
        if (request.benchmarkID == B::metalVisual && request.completion) {
            (*request.completion)(visualWindowClosedOutcome());
        }
    }
};

// Shared by the test and the fake presenter, so the test can still read it after the store has
// taken ownership of the presenter.
struct PresenterLog {
    bool device = true;
    std::vector<std::shared_ptr<OpenedWindow>> windows;
    std::shared_ptr<OpenedWindow> last() const { return windows.empty() ? nullptr : windows.back(); }
};

// The store owns this handle while the state sits in the shared OpenedWindow, so a test can
// inspect a window after its handle is gone.
class FakeWindow final : public BenchmarkWindow {
public:
    explicit FakeWindow(std::shared_ptr<OpenedWindow> window) : window_(std::move(window)) {}
    bool completed() const override { return window_->completed; }
    void setCompleted(bool completed) override { window_->completed = completed; }
    void close() override {
        // Must come before closeByUser(), which sets `completed` itself and would make the answer
        // true every time. Later closes are counted but leave the first answer alone.
        if (window_->closes == 0) window_->completedBeforeClose = window_->completed;
        ++window_->closes;
        window_->closeByUser();  // a close notification; reports nothing once completed
    }

private:
    std::shared_ptr<OpenedWindow> window_;
};

class FakePresenter final : public BenchmarkWindowPresenter {
public:
    explicit FakePresenter(std::shared_ptr<PresenterLog> log) : log_(std::move(log)) {}
    // Read at each call, so a test can take the device away through the log.
    bool hasGPUDevice() override { return log_->device; }
    std::unique_ptr<BenchmarkWindow> present(BenchmarkWindowRequest request) override {
        auto window = std::make_shared<OpenedWindow>();
        window->request = std::move(request);
        log_->windows.push_back(window);
        return std::make_unique<FakeWindow>(window);
    }

private:
    std::shared_ptr<PresenterLog> log_;
};

// Outcomes made here differ only in their score, so comparing whole outcomes tells which report
// the store kept.
BenchmarkOutcome sceneOutcome(double score) {
    return {OutcomeStatus::ok,
            score,
            {"Scene", "60.0", "FPS"},
            MeasurementLine{"Min/Max", "50.0 / 70.0", "FPS"},
            20.0,
            "Vulkan fly-through with 1200 visible frames and 6x workload per frame."};
}

class VisualHandoffTest : public StoreTest {
protected:
    BenchmarkStore& makeStoreWithPresenter() {
        store = std::make_unique<BenchmarkStore>(
            loop, loop, workloads, [this] { return read(); }, std::make_unique<FakePresenter>(presented));
        settle();
        return *store;
    }
    // Runs posted steps until the measured scene's window is open and waited for.
    std::shared_ptr<OpenedWindow> waitForSceneWindow(std::size_t count = 1) {
        // The count tells the passes apart: with a count of 2, the first pass's window does not
        // satisfy the wait. The pending request shows that the store is now waiting for the scene.
        EXPECT_TRUE(loop.runUntil(
            [&] { return store->visualBenchmarkRequest().has_value() && countOf(B::metalVisual) >= count; }));
        return presented->last();
    }
    // Counts by benchmark, since a full run logs themed windows in the same list.
    std::size_t countOf(BenchmarkID id) const {
        std::size_t n = 0;
        for (const auto& w : presented->windows) n += w->request.benchmarkID == id ? 1 : 0;
        return n;
    }
    // Calls the completion as the scene would and leaves `completed` alone. The window must carry
    // a completion, as an empty optional may not be dereferenced.
    static void report(const OpenedWindow& window, const BenchmarkOutcome& outcome) {
        (*window.request.completion)(outcome);
    }

    std::shared_ptr<PresenterLog> presented = std::make_shared<PresenterLog>();
};

TEST_F(VisualHandoffTest, WithoutAGPUDeviceTheTourIsSkippedAndNoWindowOpens) {
    // Set before the store is made, so the store never sees a device.
    presented->device = false;
    auto& s = makeStoreWithPresenter();
    s.runSelected();  // metalVisual is selected on a fresh store
    waitForRunEnd();
    EXPECT_EQ(s.rows().at(B::metalVisual).outcome,
              BenchmarkOutcome::skipped("No Vulkan device is available on this machine."));
    EXPECT_TRUE(presented->windows.empty());
    EXPECT_EQ(messages(s)[2], "GPU Visual Tour: unavailable");
}

// The scene in its window has no worker and no timed span: its power is read from the pass's
// start to the outcome the window reports, as any other pass's.
TEST_F(VisualHandoffTest, TheScenesPowerIsReadWhileItsWindowRuns) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // directory.
    auto made = createScratchDirectory(userTemporaryDirectory(),
                                       "tallyforge-scene-power-" + std::to_string(::getpid()));
    ASSERT_TRUE(made) << made.error().description;
    const std::filesystem::path zone = made->path() / "sys/class/powercap/intel-rapl:0";
    std::filesystem::create_directories(zone);
    std::ofstream(zone / "name") << "package-0\n";
    // The counter stays at this value for the whole run, so the checks below look at the status
    // and the time covered, not at an amount of energy.
    std::ofstream(zone / "energy_uj") << "1000\n";
    auto& s = makeStoreWithPresenter();
    s.setConditionsRecorder(
        std::make_unique<RunConditionsRecorder>(ConditionsProbe(made->path().string()), "/tmp"));
    s.runSelected();
    const auto window = waitForSceneWindow();
    // A real sleep, unlike the advanceSeconds() of other tests: the energy reading must cover at
    // least these 0.3 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    report(*window, sceneOutcome(9000));
    waitForRunEnd();
    const ResultRecord* record = s.conditions()->result(B::metalVisual);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->passes.size(), 1U);
    // One zone was created above, so one energy entry is expected.
    ASSERT_EQ(record->passes[0].energy.size(), 1U);
    const PassEnergy& package = record->passes[0].energy[0];
    EXPECT_EQ(passEnergyStatusName(package.status), "measured");
    EXPECT_GE(package.seconds, 0.3);
    EXPECT_EQ(record->power, PowerState::present);
}

TEST_F(VisualHandoffTest, TheSceneWindowIsWaitedForAndItsOutcomeResumesTheRunOnce) {
    auto& s = makeStoreWithPresenter();
    s.runSelected();
    const auto window = waitForSceneWindow();
    const BenchmarkWindowRequest& opened = window->request;
    EXPECT_EQ(opened.title, "Tallyforge - GPU Visual Tour");
    EXPECT_EQ(opened.request.seconds, 20.0);
    EXPECT_EQ(opened.request.workload, 2);
    // The store publishes the same request, id included, that the window received.
    EXPECT_EQ(s.visualBenchmarkRequest(), opened.request);
    ASSERT_TRUE(opened.completion.has_value());

    // There is no time limit on the wait.
    loop.advanceSeconds(600);
    EXPECT_TRUE(s.isRunActive());
    EXPECT_EQ(s.rows().at(B::metalVisual).state, TestRunState::running);

    const VisualBenchmarkLiveStats stats{12, 59.5, 40.0, 75.0};
    opened.liveUpdate(stats);
    // The live update reaches the store's state as a posted step, so it is visible only after the
    // loop has run.
    loop.runPosted();
    EXPECT_EQ(s.visualLiveStats(), stats);

    // Only this first report may count. The three calls after it try a second outcome, a late live
    // update and a close by the user, and the row must still hold 9000.
    report(*window, sceneOutcome(9000));
    report(*window, sceneOutcome(1));  // repeated: ignored
    opened.liveUpdate({99, 1, 1, 1});  // late: ignored
    window->closeByUser();             // already completed: reports nothing
    waitForRunEnd();
    EXPECT_EQ(s.rows().at(B::metalVisual).outcome, sceneOutcome(9000));
    EXPECT_EQ(s.visualBenchmarkRequest(), std::nullopt);
    EXPECT_EQ(s.visualLiveStats(), std::nullopt);
    // The fake counts calls to close() only, so the user's closing above does not add to this.
    EXPECT_EQ(window->closes, 1);
    EXPECT_TRUE(window->completedBeforeClose);
    EXPECT_FALSE(s.hasAnimationWindow());
    const auto lines = messages(s);
    EXPECT_EQ(lines[2], "GPU Visual Tour: 9000.0 pts, 60.0 FPS");
    // The total equals 9000 / 13, and 13 is also the number of benchmarks the full run below
    // accounts for, with 12 completed and 1 failed.
    EXPECT_EQ(lines[3], "Summary: 1/1 complete, total 692.31 pts");
}

TEST_F(VisualHandoffTest, ClosingTheSceneWindowAfterFiveSecondsFailsTheTourAndTheRunGoesOn) {
    Gate next;  // holds the run in metalCompute while the test looks
    workloads.set(B::metalCompute, next.workload(okOutcome(100)));
    auto& s = makeStoreWithPresenter();
    s.runAll();
    const auto window = waitForSceneWindow();
    window->request.liveUpdate({300, 60, 55, 65});
    loop.runPosted();
    loop.advanceSeconds(5);
    window->closeByUser();
    // Reaching the gate proves the run went on: metalCompute is being worked on while the failed
    // tour is examined.
    ASSERT_TRUE(loop.runUntil([&] { return next.entered() >= 1; }));

    EXPECT_EQ(s.rows().at(B::metalVisual).state, TestRunState::failed);
    EXPECT_EQ(s.rows().at(B::metalVisual).outcome->detail,
              "The visual benchmark window was closed before the run completed.");
    EXPECT_EQ(s.visualBenchmarkRequest(), std::nullopt);
    EXPECT_EQ(s.visualLiveStats(), std::nullopt);
    EXPECT_EQ(s.runningID(), B::metalCompute);
    // The next benchmark's themed window has already replaced the scene as the last one opened.
    EXPECT_EQ(presented->last()->request.benchmarkID, B::metalCompute);
    next.open();
    waitForRunEnd();
    ASSERT_TRUE(s.runSummary());
    EXPECT_EQ(s.runSummary()->completed, 12);
    EXPECT_EQ(s.runSummary()->failed, 1);

    // The full run's windows, in order: the five themed ones beside the measured one.
    std::vector<BenchmarkID> order;
    for (const auto& w : presented->windows) order.push_back(w->request.benchmarkID);
    EXPECT_EQ(order, (std::vector<BenchmarkID>{B::cineTile, B::metalVisual, B::metalCompute, B::openCLCompute,
                                               B::rawCPUDecode, B::rawMetalDecode}));
    for (const auto& w : presented->windows) {
        // This holds for the scene too: the user's closing is not counted, so the one close is the
        // store's own.
        EXPECT_EQ(w->closes, 1) << rawValue(w->request.benchmarkID);
        // The scene is left out because closeByUser() had already set its `completed`, so the flag
        // would say nothing about the store.
        if (w->request.benchmarkID != B::metalVisual) {
            EXPECT_TRUE(w->completedBeforeClose);
        }
    }
}

TEST_F(VisualHandoffTest, StopWhileWaitingResumesTheRunAndDropsItsOutcome) {
    auto& s = makeStoreWithPresenter();
    s.runSelected();
    const auto window = waitForSceneWindow();
    s.stop();
    // These checks come straight after stop(), with no loop step between, so stop() itself must
    // reset the row and close the window.
    EXPECT_EQ(messages(s).back(), "Run stopped");
    EXPECT_EQ(s.rows().at(B::metalVisual).state, TestRunState::idle);
    EXPECT_EQ(s.visualBenchmarkRequest(), std::nullopt);
    EXPECT_FALSE(s.hasAnimationWindow());
    // Marked completed first, so that closing the window does not send a closed-by-user outcome
    // into the stopped run.
    EXPECT_TRUE(window->completedBeforeClose);
    waitForRunEnd();
    report(*window, sceneOutcome(5000));  // a late report from the closed scene
    loop.runPosted();
    // The row equals a fresh one: the late 5000 left neither a state nor an outcome behind.
    EXPECT_EQ(s.rows().at(B::metalVisual), BenchmarkRowState{});
    EXPECT_EQ(s.runSummary(), std::nullopt);
    EXPECT_EQ(messages(s).back(), "Ready");
}

TEST_F(VisualHandoffTest, AccuracyModeOpensThreeSceneWindowsWithThreeIds) {
    auto& s = makeStoreWithPresenter();
    s.setAccuracyMode(true);
    s.runSelected();
    std::vector<Uuid> ids;
    std::shared_ptr<OpenedWindow> first;
    for (int pass = 1; pass <= 3; ++pass) {
        const auto window = waitForSceneWindow(static_cast<std::size_t>(pass));
        // Each pass opens its own window with a fresh id, by which a late report from an earlier
        // pass can be told from the current one.
        ids.push_back(window->request.request.id);
        if (pass == 1) first = window;
        if (pass == 2) {
            // The first pass's scene reports again: an older id changes nothing.
            first->request.liveUpdate({1, 2, 3, 4});
            (*first->request.completion)(sceneOutcome(1));
            loop.runPosted();
            // The second pass has sent no figures yet, so anything here would have come from the
            // first scene.
            EXPECT_EQ(s.visualLiveStats(), std::nullopt);
            EXPECT_EQ(s.visualBenchmarkRequest()->id, window->request.request.id);
        }
        // The passes score 1000, 2000 and 3000, median 2000. Had the stale score of 1 been taken
        // as pass two, the median would have dropped to 1000.
        report(*window, sceneOutcome(1000 * pass));
        // Lets the store take in this outcome before the next turn waits for another window.
        loop.runPosted();
    }
    waitForRunEnd();
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(s.rows().at(B::metalVisual).state, TestRunState::done);
    EXPECT_DOUBLE_EQ(s.rows().at(B::metalVisual).outcome->score, 2000);  // the median pass
}

struct ThemedCase {
    BenchmarkID id;
    bool accuracy;
    double seconds;
};

// Uses WithParamInterface because the fixture already derives from gtest's Test; TestWithParam
// would bring in a second Test base.
class ThemedWindowTest : public VisualHandoffTest, public ::testing::WithParamInterface<ThemedCase> {};

TEST_P(ThemedWindowTest, OpensForTheWholeBenchmarkAndReportsNothing) {
    const ThemedCase c = GetParam();
    Gate gate;
    workloads.set(c.id, gate.workload(okOutcome(100)));
    auto& s = makeStoreWithPresenter();
    s.setAccuracyMode(c.accuracy);
    s.setSelectedID(c.id);
    s.runSelected();
    // The gate holds the workload, so the window is examined while the benchmark is certainly
    // running.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    ASSERT_EQ(presented->windows.size(), 1u);
    const auto window = presented->last();
    EXPECT_EQ(window->request.benchmarkID, c.id);
    EXPECT_EQ(window->request.title, "Tallyforge - " + std::string(title(c.id)));
    EXPECT_EQ(window->request.request.seconds, c.seconds);
    EXPECT_EQ(window->request.request.workload, 1);
    // With no completion the window cannot end the benchmark; the workload alone does.
    EXPECT_FALSE(window->request.completion.has_value());
    EXPECT_EQ(s.visualBenchmarkRequest(), std::nullopt);

    // Closed by hand: the benchmark goes on, nothing is reported.
    window->closeByUser();
    loop.runPosted();
    EXPECT_TRUE(s.isRunActive());
    EXPECT_EQ(s.rows().at(c.id).state, TestRunState::running);
    gate.open();
    waitForRunEnd();
    EXPECT_EQ(presented->windows.size(), 1u);  // kept across the passes
    EXPECT_EQ(s.rows().at(c.id).state, TestRunState::done);
    EXPECT_FALSE(s.hasAnimationWindow());
    // The store still closes the window at the end of the benchmark, although the user closed it
    // earlier.
    EXPECT_EQ(window->closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, ThemedWindowTest,
                         ::testing::Values(ThemedCase{B::cineTile, true, 60.0},
                                           ThemedCase{B::rawMetalDecode, false, 18.0},
                                           ThemedCase{B::openCLCompute, false, 15.0}));

TEST_F(VisualHandoffTest, StopClosesAThemedWindowAndTheSevenOthersOpenNone) {
    Gate gate;
    workloads.set(B::rawCPUDecode, gate.workload(okOutcome(100)));
    auto& s = makeStoreWithPresenter();
    s.runBenchmarks({B::ssdRandom, B::memoryStream, B::rawCPUDecode});
    // The gated benchmark is the last of the three, so the one window counted below shows that the
    // first two opened none.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    ASSERT_EQ(presented->windows.size(), 1u);
    EXPECT_EQ(presented->last()->request.benchmarkID, B::rawCPUDecode);
    s.stop();
    EXPECT_EQ(presented->last()->closes, 1);
    EXPECT_TRUE(presented->last()->completedBeforeClose);
    EXPECT_FALSE(s.hasAnimationWindow());
    waitForRunEnd();
}

TEST_F(StoreTest, WithoutAPresenterTheTourRunsItsWorkloadRow) {
    // With no presenter the tour's outcome comes from its workload, like any other benchmark's,
    // and no request is ever pending.
    workloads.set(B::metalVisual, instant(sceneOutcome(4321)));
    auto& s = makeStore();
    s.runSelected();
    waitForRunEnd();
    EXPECT_EQ(s.rows().at(B::metalVisual).outcome, sceneOutcome(4321));
    EXPECT_EQ(s.visualBenchmarkRequest(), std::nullopt);
}

}  // namespace
}  // namespace tallyforge::testing
