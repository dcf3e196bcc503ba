// A stability test in the app's history: kept as one run of mode "stability" holding its loops,
// listed as such in the History window, and its loops plotted when it is chosen alone.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app_run_history.h"
#include "app/history_loops.h"
#include "app/history_window.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "run/benchmark_store.h"
#include "run/store_fixture.h"
#include "ui/qt_scheduler.h"
#include "ui/stability_watch.h"

namespace tallyforge::app {
namespace {

// --- the loops in a kept run's JSON ---------------------------------------------------------

const char* const kTwoBenchmarks = R"({
  "run": {"startedAt": "2026-12-18T17:00:00.000Z", "mode": "stability"},
  "stability": {"loops": 3, "verdict": "Stable", "benchmarks": [
    {"id": "cpuInteger", "loops": [
      {"loop": 1, "startSeconds": 0.5, "status": "ok", "score": 1000},
      {"loop": 2, "startSeconds": 31, "status": "failed", "score": 0},
      {"loop": 3, "startSeconds": 62, "status": "ok", "score": 990}]},
    {"id": "memoryStream", "loops": [
      {"loop": 1, "startSeconds": 15, "status": "ok", "score": 22000},
      {"loop": 2, "startSeconds": 46, "status": "ok", "score": 21900},
      {"loop": 3, "startSeconds": 77, "status": "ok", "score": 22100}]}]}})";

// The document holds two benchmarks with three loops each, and cpuInteger's second loop failed.
// Asking for memoryStream must return its own loops while still naming both benchmarks, in
// document order.
TEST(StabilityLoopsTest, TheChosenBenchmarksScoredLoopsAtTheirTimes) {
    const auto loops = stabilityLoopsOf(kTwoBenchmarks, BenchmarkID::memoryStream);
    ASSERT_TRUE(loops);
    EXPECT_EQ(loops->benchmarks,
              (std::vector<BenchmarkID>{BenchmarkID::cpuInteger, BenchmarkID::memoryStream}));
    EXPECT_EQ(loops->shown, BenchmarkID::memoryStream);
    ASSERT_EQ(loops->points.size(), 3u);
    const double start = 1797613200;  // 2026-12-18T17:00:00Z
    // A loop's time is the run's startedAt plus its startSeconds: 1797613200 + 15 for the first
    // loop, + 77 for the third.
    EXPECT_DOUBLE_EQ(loops->points[0].time, start + 15);
    EXPECT_DOUBLE_EQ(loops->points[2].time, start + 77);
    EXPECT_DOUBLE_EQ(loops->points[1].score, 21900);
    EXPECT_EQ(loops->points[2].runID, 3) << "a point names its loop";
    // Counts the shown benchmark only: the failed loop in this document belongs to cpuInteger.
    EXPECT_EQ(loops->failedLoops, 0);
}

TEST(StabilityLoopsTest, AFailedLoopIsCountedNotPlottedAndAnotherBenchmarkShowsTheFirst) {
    const auto loops = stabilityLoopsOf(kTwoBenchmarks, BenchmarkID::ssdRandom);
    ASSERT_TRUE(loops);
    // ssdRandom is not in the document, so the first benchmark listed is shown instead of nothing.
    EXPECT_EQ(loops->shown, BenchmarkID::cpuInteger);
    ASSERT_EQ(loops->points.size(), 2u);
    EXPECT_EQ(loops->points[0].runID, 1);
    // Loops keep their own numbers: with loop 2 left out, the second point is still loop 3. Its
    // score of 0 would otherwise pull the plot down to the axis.
    EXPECT_EQ(loops->points[1].runID, 3);
    EXPECT_EQ(loops->failedLoops, 1);
}

class NoLoopsTest : public ::testing::TestWithParam<const char*> {};

// Each document must give an empty result, not an exception, although nlohmann's parse throws on
// bad text by default.
TEST_P(NoLoopsTest, ADocumentThatIsNoStabilityTestHasNone) {
    EXPECT_FALSE(stabilityLoopsOf(GetParam(), BenchmarkID::cpuInteger));
}

// From the outside in: no text, no JSON, JSON that is not an object, an object without
// "stability", "benchmarks" of the wrong type, and a list whose only id is unknown.
INSTANTIATE_TEST_SUITE_P(Documents, NoLoopsTest,
                         ::testing::Values("", "not json", "[1, 2]", R"({"results": []})",
                                           R"({"stability": {"benchmarks": "x"}})",
                                           R"({"stability": {"benchmarks": [{"id": "noSuchBenchmark"}]}})"));

TEST(RunListTest, AStabilityTestReadsAsStability) {
    ListedRunLine line;
    EXPECT_EQ(runCellText(line, RunColumn::mode), QStringLiteral("Standard"));
    line.accuracy = true;
    EXPECT_EQ(runCellText(line, RunColumn::mode), QStringLiteral("Accuracy"));
    // Cleared so that one flag is set at a time; which of the two wins when both are set is not
    // tested here.
    line.accuracy = false;
    line.stability = true;
    EXPECT_EQ(runCellText(line, RunColumn::mode), QStringLiteral("Stability"));
}

// --- kept by the app and shown by the window ------------------------------------------------

TEST(StabilityHistoryTest, TheAppKeepsATestAsOneRunAndTheWindowPlotsItsLoops) {
    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", directory.path().c_str()};
    testing::ScopedEnvironment server{"TALLYFORGE_HISTORY", nullptr};

    // Declared before the store and the history keeper, which are both given them: locals are
    // destroyed in reverse order, so these two outlive their users.
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads;
    // Flat scores: loops milliseconds apart would make any step a steep drift.
    workloads.set(BenchmarkID::cpuInteger, [](const std::stop_token&) { return testing::okOutcome(1000); });
    workloads.set(BenchmarkID::memoryStream,
                  [](const std::stop_token&) { return testing::okOutcome(22000); });
    BenchmarkStore store(scheduler, clock, std::move(workloads), [] { return TemperatureReading{}; });
    ui::StabilityWatch watch(store);
    // On the heap so that it can be ended by hand below, while the store, scheduler and clock it
    // was given still exist.
    auto keeping = std::make_unique<AppRunHistory>(store, scheduler, clock, &watch);
    // With no minutes given, the loop count alone ends the test: two benchmarks, three loops each.
    store.runStability({BenchmarkID::cpuInteger, BenchmarkID::memoryStream},
                       {.minutes = std::nullopt, .loops = 3, .census = nullptr});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isRunActive(); }, 10000));
    // The run ending does not mean it is saved yet, so this waits for the store's message as well.
    // rfind with position 0 matches only at the start of a line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& line : testing::messages(store))
                if (line.rfind("Saved in the history", 0) == 0) return true;
            return false;
        },
        10000));
    // The app's side is finished before the test opens the same database itself.
    keeping.reset();

    const auto file = std::filesystem::path(directory.path()) / "tallyforge" / "history.sqlite3";
    auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
    ASSERT_TRUE(opened);
    auto runs = opened->runs({});
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u) << "one test, one run";
    EXPECT_EQ(runs->front().run.mode, "stability");
    EXPECT_EQ(runs->front().run.total, 2) << "each benchmark once, not once per loop";
    const std::int64_t runID = runs->front().run.runID;
    auto document = opened->document(runID);
    // Two levels to check: whether the read worked, and whether a document exists for this run.
    // Only then is the double dereference below valid.
    ASSERT_TRUE(document && *document);
    const auto json = nlohmann::json::parse(**document);
    ASSERT_EQ(json["results"].size(), 2u);
    EXPECT_EQ(json["run"]["mode"], "stability");
    EXPECT_EQ(json["stability"]["verdict"], "Stable");
    EXPECT_EQ(json["stability"]["benchmarks"][0]["loops"].size(), 3u);
    EXPECT_EQ(json["results"][0]["passes"].size(), 3u) << "the loops are the passes";

    HistoryView view;
    view.resize(1100, 760);
    QSignalSpy listed(&view, &HistoryView::runsLoaded);
    QSignalSpy plotted(&view, &HistoryView::trendLoaded);
    // Chosen before the first reload, so the trend and later the loops are memoryStream's, with
    // scores of 22000, and not those of the first benchmark.
    view.selectBenchmark(BenchmarkID::memoryStream);
    view.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.count() >= 1 && plotted.count() >= 1; }, 10000));
    ASSERT_EQ(view.runList()->runs().size(), 1u);
    EXPECT_EQ(view.runList()->cellText(0, static_cast<int>(RunColumn::mode)), QStringLiteral("Stability"));
    EXPECT_FALSE(view.plot()->loopsOf()) << "nothing chosen: the trend over the runs";
    // One kept run makes one point in the trend, against three when the loops are plotted. That
    // difference is what tells the two views apart from here on.
    EXPECT_EQ(view.plot()->points().size(), 1u);

    // The signals so far are counted afresh before each step, so the wait asks for a new one and
    // does not depend on how many loads came earlier.
    const int before = static_cast<int>(plotted.count());
    view.runList()->selectRows({0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return plotted.count() > before; }, 10000));
    // The plot names the run whose loops it shows; it is empty while the trend over the runs is
    // shown.
    EXPECT_EQ(view.plot()->loopsOf(), runID);
    ASSERT_EQ(view.plot()->points().size(), 3u) << "one point per loop";
    EXPECT_DOUBLE_EQ(view.plot()->points()[0].score, 22000);
    EXPECT_TRUE(
        view.plot()->accessibleName().startsWith(QStringLiteral("Memory Stream loops of stability test run")))
        << view.plot()->accessibleName().toStdString();
    EXPECT_TRUE(view.plot()->accessibleDescription().contains(QStringLiteral("3 loops scored")))
        << view.plot()->accessibleDescription().toStdString();

    // Another benchmark of the test: its loops. Nothing chosen: back to the trend.
    const int again = static_cast<int>(plotted.count());
    // The run stays chosen while the benchmark changes, so this must load cpuInteger's loops, not
    // fall back to its trend, which would have a single point.
    view.selectBenchmark(BenchmarkID::cpuInteger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return plotted.count() > again; }, 10000));
    ASSERT_EQ(view.plot()->points().size(), 3u);
    EXPECT_DOUBLE_EQ(view.plot()->points()[1].score, 1000);
    const int back = static_cast<int>(plotted.count());
    view.runList()->selectRows({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return plotted.count() > back; }, 10000));
    EXPECT_FALSE(view.plot()->loopsOf());

    // Chosen and let go before its loops are read: the trend, not the loops, is what shows.
    const int racing = static_cast<int>(plotted.count());
    // Nothing waits between the two calls, so the second choice is made while the loops asked for
    // by the first may still be on their way.
    view.runList()->selectRows({0});
    view.runList()->selectRows({});
    // One signal is not proof enough: the loops could still arrive after the trend and replace it,
    // hence the further pause before the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plotted.count() > racing; }, 10000));
    QTest::qWait(200);  // a superseded read would land by now
    EXPECT_FALSE(view.plot()->loopsOf()) << "the plot shows the loops of a test no longer chosen";
}

}  // namespace
}  // namespace tallyforge::app
