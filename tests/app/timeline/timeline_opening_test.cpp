// The timeline window one click away: from a finished row of the main window (its link, a
// double click) once the store's record kept a timeline, and from a run selected in the History
// window with the benchmark chosen there; a run kept before timelines were recorded says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <nlohmann/json.hpp>

#include "app/history_window.h"
#include "app/main_window.h"
#include "app/screenshots/counting_span.h"
#include "app/screenshots/sample_timelines.h"
#include "app/timeline_plot_view.h"
#include "app/timeline_window.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "history/run_entry.h"
#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "run/benchmark_store.h"
#include "run/run_conditions.h"
#include "run/timeline_json.h"
#include "ui/content_view.h"
#include "ui/qt_scheduler.h"
#include "ui/sidebar_view.h"
#include "ui/test_row.h"

namespace tallyforge::app {
namespace {

// Polls the condition and runs the event loop between checks, so work queued for this thread can
// go on while the test waits. Returns false once the time is up, which the callers turn into a
// failed assertion.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A timed loop of about 0.7 s that counts its work into the pass's board, as a workload does,
// so the pass keeps a real timeline of a few samples.
BenchmarkOutcome countingPass(const std::stop_token&) {
    // The pass fails outright if its work could not be counted, since no timeline could be
    // expected from it.
    if (!samples::countIntoBoard(700, 200)) return BenchmarkOutcome::failed("no counters board");
    return {OutcomeStatus::ok, 1234, {"Multi-Core", "1.2", "M rounds/s"}, std::nullopt, 0.7, "done"};
}

// The controller is shared by the whole process, so both tests see the same window. They close it
// between steps, so that a later visibility check tells what the latest action did.
TimelineView* timelineWindow() {
    return TimelineWindowController::shared().window();
}

TEST(TimelineOpeningTest, AFinishedRowOpensItsTimeline) {
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads;
    workloads.set(BenchmarkID::cpuFloating, countingPass);
    workloads.set(BenchmarkID::cpuInteger,
                  [](const std::stop_token&) { return BenchmarkOutcome::failed("The stand-in failed."); });
    auto store = std::make_unique<BenchmarkStore>(scheduler, clock, std::move(workloads), [] {
        return TemperatureReading{std::nullopt, std::nullopt};
    });
    // The recorder has to be in place before the first run, as the timeline compared below is read
    // from the store's conditions.
    store->setConditionsRecorder(
        std::make_unique<RunConditionsRecorder>(ConditionsProbe(), userTemporaryDirectory()));
    // Taken before the pointer is moved into the window. The move hands over ownership but leaves
    // the store at its address, so the reference holds as long as the window keeps it.
    BenchmarkStore& state = *store;
    MainWindow window(std::move(store), ui::ResultCardActions{});
    window.show();
    ui::TestRow* row = window.content()->sidebar()->row(BenchmarkID::cpuFloating);
    ui::TestRow* failed = window.content()->sidebar()->row(BenchmarkID::cpuInteger);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->offersTimeline());

    // One run must end before the next begins. The failing benchmark goes first, so the later run
    // also shows that a failure does not keep another row from getting its timeline.
    for (const BenchmarkID id : {BenchmarkID::cpuInteger, BenchmarkID::cpuFloating}) {
        state.setSelectedID(id);
        state.runSelected();
        ASSERT_TRUE(waitUntil([&] { return !state.isRunActive(); }));
    }
    EXPECT_TRUE(row->offersTimeline());
    EXPECT_FALSE(failed->offersTimeline());  // a failed pass keeps none
    // The link's place is worked out from the row's present status and size, so this has to come
    // after the runs. The subtitle must end where the link begins or before it, so that they never
    // overlap.
    const auto g = ui::testRowGeometry(row->id(), row->status(), QSizeF(row->size()), true);
    ASSERT_TRUE(g.timelineLink);
    EXPECT_LE(g.subtitle.right(), g.timelineLink->left());

    // The pointer turns to a hand over the link only.
    QTest::mouseMove(row, g.timelineLink->center().toPoint());
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    // A point 20 pixels in at half height stands for the row outside the link, here and in the
    // clicks below.
    QTest::mouseMove(row, QPoint(20, row->height() / 2));
    EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);

    // A click on the link, then a double click on the row: each opens the window on the result.
    QSignalSpy asked(row, &ui::TestRow::timelineRequested);
    QTest::mouseClick(row, Qt::LeftButton, {}, g.timelineLink->center().toPoint());
    // The spy separates the row's request from the window's reaction: one signal here, still one
    // after a plain click elsewhere, and two after the double click.
    ASSERT_EQ(asked.count(), 1);
    ASSERT_NE(timelineWindow(), nullptr);
    EXPECT_TRUE(timelineWindow()->isVisible());
    EXPECT_EQ(timelineWindow()->shown(), BenchmarkID::cpuFloating);
    // The plot must show the very timeline the store recorded, equal in every sample, and not a
    // copy that was thinned out or rescaled.
    const Timeline& shown = timelineWindow()->plot()->timeline();
    EXPECT_EQ(shown, *state.conditions()->result(BenchmarkID::cpuFloating)->timeline);
    EXPECT_GE(shown.samples.size(), 2U);
    EXPECT_EQ(shown.unit, "units/s");
    timelineWindow()->close();

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));  // elsewhere: selects only
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(timelineWindow()->isVisible());
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_EQ(asked.count(), 2);
    EXPECT_TRUE(timelineWindow()->isVisible());
    timelineWindow()->close();

    // The failed row gets the same double click that opened the other row's timeline, and must
    // stay silent.
    QSignalSpy notAsked(failed, &ui::TestRow::timelineRequested);
    QTest::mouseDClick(failed, Qt::LeftButton, {}, QPoint(20, failed->height() / 2));
    EXPECT_EQ(notAsked.count(), 0);
}

// Gives each test its own history file in a temporary directory. Runs are written through keep()
// first, and the view under test then loads them from there.
class HistoryTimelineTest : public ::testing::Test {
protected:
    // Keeps `text` (a run's JSON) as this machine's run.
    void keep(const std::string& text) {
        // The view is given no path, so the file has to lie where it looks by itself once
        // XDG_DATA_HOME points at the directory.
        const auto file = std::filesystem::path(directory.path()) / "tallyforge" / "history.sqlite3";
        std::filesystem::create_directories(file.parent_path());
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        // An ASSERT in a helper returns from the helper only. The failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(opened) << opened.error().message;
        auto entry = history::runEntry(text, "app");
        ASSERT_TRUE(entry) << entry.error();
        auto added = opened->add(*entry);
        ASSERT_TRUE(added) << added.error().message;
    }
    // The run lists all benchmarks in the order of allBenchmarkIDs, which withTimelines relies on.
    tallyforge::testing::SampleRun run(int number) const {
        return {.number = number,
                .machineID = history::machineIdentity().id,
                .ids = std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end())};
    }
    // The sample run with every result's timeline and percentiles, as the app keeps them now.
    std::string withTimelines(const tallyforge::testing::SampleRun& sample) const {
        auto report = nlohmann::ordered_json::parse(tallyforge::testing::sampleRunText(sample));
        const auto entries = samples::suiteTimelines();
        // Results and sample timelines are matched by position alone, so both lists must keep the
        // same order, or a benchmark would get another's timeline.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            report["results"][i]["timeline"] = timelineJSON(entries[i].timeline);
            if (!entries[i].percentiles.empty())
                report["results"][i]["percentiles"] = percentilesJSON(entries[i].percentiles);
        }
        return report.dump();
    }
    // Counts before waiting, because QSignalSpy::wait only notices signals that arrive during the
    // call. At most 200 waits of 50 ms make about 10 s.
    static bool waitFor(QSignalSpy& spy) {
        for (int i = 0; i < 200 && spy.count() < 1; ++i) spy.wait(50);
        return spy.count() >= 1;
    }

    // The directory must stay declared ahead of the environment variable: members are initialised
    // in this order, and the next one reads its path.
    tallyforge::testing::TemporaryDirectory directory;
    tallyforge::testing::ScopedEnvironment data{"XDG_DATA_HOME", directory.path().c_str()};
    tallyforge::testing::ScopedEnvironment server{"TALLYFORGE_HISTORY", nullptr};
};

TEST_F(HistoryTimelineTest, TheSelectedRunOpensOnTheChosenBenchmark) {
    keep(tallyforge::testing::sampleRunText(run(1)));  // kept before timelines were recorded
    keep(withTimelines(run(2)));

    HistoryView view;
    view.resize(1100, 760);
    // The spy is attached before reload(), so the signal cannot be missed.
    QSignalSpy runs(&view, &HistoryView::runsLoaded);
    view.reload();
    ASSERT_TRUE(waitFor(runs));
    ASSERT_EQ(view.runList()->rowCount(), 2);
    EXPECT_FALSE(view.timelineButton()->isEnabled());

    view.selectBenchmark(BenchmarkID::ssdRandom);
    view.runList()->selectRows({0});  // the newest: run 2
    EXPECT_TRUE(view.timelineButton()->isEnabled());
    QSignalSpy shown(&view, &HistoryView::timelineShown);
    QTest::mouseClick(view.timelineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(shown));
    // takeFirst() also removes the signal from the spy, so the second waitFor below waits for a
    // new one. An empty string means the timeline was shown, and a filled one carries the reason
    // it was not.
    EXPECT_EQ(shown.takeFirst().at(0).toString(), QString());
    ASSERT_NE(timelineWindow(), nullptr);
    EXPECT_TRUE(timelineWindow()->isVisible());
    EXPECT_EQ(timelineWindow()->entries().size(), 13U);
    EXPECT_EQ(timelineWindow()->shown(), BenchmarkID::ssdRandom);
    EXPECT_TRUE(timelineWindow()->source()->text().startsWith(
        QStringLiteral("Run %1, ").arg(view.runList()->runs()[0].runID)));
    // Index 12 is the last of the 13 sample timelines, the one for ssdRandom.
    EXPECT_EQ(timelineWindow()->plot()->timeline().samples.size(),
              samples::suiteTimelines()[12].timeline.samples.size());
    timelineWindow()->close();

    // The benchmark chosen above still applies, but this run has no timelines. The view must
    // report that, and the window closed a moment ago must stay closed.
    view.runList()->selectRows({1});  // the older run
    view.showTimeline();
    ASSERT_TRUE(waitFor(shown));
    const QString problem = shown.takeFirst().at(0).toString();
    EXPECT_TRUE(problem.contains(QStringLiteral("kept no timelines"))) << problem.toStdString();
    EXPECT_FALSE(timelineWindow()->isVisible());

    // The button needs exactly one selected run: it was off with none selected and is off again
    // with two.
    view.runList()->selectRows({0, 1});
    EXPECT_FALSE(view.timelineButton()->isEnabled());
}

}  // namespace
}  // namespace tallyforge::app
