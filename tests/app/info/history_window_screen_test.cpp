// The History window as a real window on X: the menu's request shows one window, on screen and
// in front, with the keyboard in its run list and Esc closing it; its plot is painted with the
// trend's points; hovering a point gives its values; a run the app finishes while it is open
// shows up in it, the runs chosen there staying chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "app/app_run_history.h"
#include "app/history_window.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "model/text_rules.h"
#include "run/benchmark_store.h"
#include "run/store_fixture.h"
#include "ui/qt_scheduler.h"

namespace tallyforge::app {
namespace {

// Three runs of this machine in a history of a temporary XDG_DATA_HOME.
class HistoryWindowOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const auto file = directory.path() / "tallyforge" / "history.sqlite3";
        std::filesystem::create_directories(file.parent_path());
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        ASSERT_TRUE(opened) << opened.error().message;
        for (int number = 1; number <= 3; ++number) {
            testing::SampleRun run;
            run.number = number;
            run.machineID = history::machineIdentity().id;
            run.accuracy = number != 3;
            run.epoch = std::chrono::seconds(1'700'000'000);  // in 2023: a run of today comes after them
            ASSERT_TRUE(opened->add(testing::sampleEntry(run, number == 3 ? "cli" : "app")));
        }
    }

    // Waits for a total of `count` signals since the spy was made, for about ten seconds at most.
    static bool waitFor(QSignalSpy& spy, int count) {
        for (int i = 0; i < 200 && spy.count() < count; ++i) spy.wait(50);
        return spy.count() >= count;
    }

    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", directory.path().c_str()};
    testing::ScopedEnvironment server{"TALLYFORGE_HISTORY", nullptr};
};

TEST_F(HistoryWindowOnScreen, ShowsOneWindowWithItsTrendPaintedAndHoverValues) {
    auto& controller = HistoryWindowController::shared();
    controller.show();
    HistoryView* view = controller.window();
    ASSERT_NE(view, nullptr);
    QSignalSpy trend(view, &HistoryView::trendLoaded);
    for (int i = 0; i < 100 && trend.isEmpty(); ++i) trend.wait(50);
    ASSERT_FALSE(trend.isEmpty());
    controller.show();  // a second request: the same window, read again
    EXPECT_EQ(controller.window(), view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    for (int i = 0; i < 100 && trend.size() < 2; ++i) trend.wait(50);

    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        shown += window->isVisible() && window->windowTitle() == QStringLiteral("Tallyforge History");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(view->screen()->availableGeometry().contains(view->frameGeometry()));
    ASSERT_EQ(view->plot()->points().size(), 3u);

    // What the screen shows of the plot: the trend's colour at the newest point.
    QTest::qWait(50);
    const QImage shot = view->plot()->grab().toImage();
    const PlotGeometry geometry =
        plotGeometry(view->plot()->points(),
                     QSizeF(view->plot()->width(), view->plot()->height() - HistoryPlotView::titleHeight));
    const QPoint last = (geometry.points.back().centre + QPointF(0, HistoryPlotView::titleHeight)).toPoint() *
                        shot.devicePixelRatio();
    EXPECT_GT(QColor(shot.pixel(last)).saturation(), 100);

    const QString hover =
        view->plot()->hoverText(geometry.points.back().centre + QPointF(1, HistoryPlotView::titleHeight + 1));
    EXPECT_TRUE(hover.startsWith(QStringLiteral("Run 3,"))) << hover.toStdString();
    EXPECT_TRUE(hover.contains(QString::fromStdString(scoreText(3000.25)) + QStringLiteral(" pts")))
        << hover.toStdString();
    // The keyboard starts in the run list, and Esc closes the window as a secondary window closes.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_EQ(QApplication::focusWidget(), view->runList());
    QTest::keyClick(view->runList(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

// A finished run travels from the store to AppRunHistory, whose callback tells the shared
// controller, which has the open window read the history again. That second read must put the new
// run on top without disturbing the selection or the comparison.
TEST_F(HistoryWindowOnScreen, ARunFinishedWhileItIsOpenShowsUpAndTheChosenRunsStay) {
    // The scheduler and clock are handed to both the store and the history keeper, so they are
    // declared first and destroyed last.
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads;
    // The workload returns at once with a score unlike any sample run's, so the new point can be
    // recognised.
    workloads.set(BenchmarkID::cpuInteger, [](const std::stop_token&) { return testing::okOutcome(4000.5); });
    BenchmarkStore store(scheduler, clock, std::move(workloads), [] { return TemperatureReading{}; });
    AppRunHistory keeping(store, scheduler, clock);
    keeping.setOnKept([] { HistoryWindowController::shared().runKept(); });

    auto& controller = HistoryWindowController::shared();
    controller.show();
    HistoryView* view = controller.window();
    ASSERT_NE(view, nullptr);
    QSignalSpy runs(view, &HistoryView::runsLoaded);
    QSignalSpy compared(view, &HistoryView::comparisonShown);
    ASSERT_TRUE(waitFor(runs, 1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    RunListView* list = view->runList();
    ASSERT_EQ(list->rowCount(), 3);

    // Runs 3 and 1 chosen with the mouse, as a user chooses them.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    // Control adds this row to the selection; a plain click would replace the first choice and
    // leave nothing to compare.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->rowRect(2).center());
    ASSERT_TRUE(waitFor(compared, 1));
    ASSERT_EQ(list->selectedRunIDs().size(), 2u);
    // This is a copy, taken before the reload, so it can be compared with the selection
    // afterwards.
    const auto chosen = list->selectedRunIDs();
    const QString notes = view->compareNotes()->text();
    const int compareRows = view->compareTable()->rowCount();
    ASSERT_GT(compareRows, 0);

    store.setSelectedID(BenchmarkID::cpuInteger);
    store.runSelected();
    // The first runsLoaded came from show(); the second can only follow the finished run.
    ASSERT_TRUE(waitFor(runs, 2)) << "the window did not read the history again after the run";
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->runs().front().from(), QStringLiteral("app"));
    EXPECT_EQ(list->runs().front().total, 1);
    EXPECT_EQ(list->selectedRunIDs(), chosen);
    // The new run takes row 0 and pushes the others down by one, so rows 0 and 2 become 1 and 3
    // while the run IDs stay the same.
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(view->compareTable()->rowCount(), compareRows);
    EXPECT_EQ(view->compareNotes()->text(), notes);
    QSignalSpy trend(view, &HistoryView::trendLoaded);
    // The loop tests the points and not the spy, because the trend may have arrived before this
    // spy was made; the spy only keeps the event loop turning.
    for (int i = 0; i < 100 && view->plot()->points().size() < 4; ++i) trend.wait(50);
    ASSERT_EQ(view->plot()->points().size(), 4u);
    EXPECT_DOUBLE_EQ(view->plot()->points().back().score, 4000.5);

    // Closed, it reads nothing when the next run lands.
    view->close();
    // Counts the log messages that begin with this text: rfind() with position 0 matches only at
    // the start, and each match adds 1.
    const auto kept = [&store] {
        int lines = 0;
        for (const auto& line : testing::messages(store)) lines += line.rfind("Saved in the history", 0) == 0;
        return lines;
    };
    store.runSelected();
    // The first run logged one such message, so two mean that the second run has been kept as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept() == 2; }, 10000));
    // Gives an unwanted reload time to show itself; the count must stay at 2, one from show() and
    // one from the first run.
    QTest::qWait(100);
    EXPECT_EQ(runs.count(), 2);
}

}  // namespace
}  // namespace tallyforge::app
