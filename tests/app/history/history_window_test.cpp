// The History window over a real SQLite history in a temporary XDG_DATA_HOME: this machine's runs
// newest first (another machine's left out), the chosen benchmark's trend with its marks, two
// selected runs compared with verdicts, and the plot exported as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/history_window.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"

namespace tallyforge::app {
namespace {

using testing::SampleRun;

// Each test fills a real database through keep, then lets a HistoryView read it. The view answers
// by signal, so a test sets its spies before reload and checks nothing until waitFor has seen the
// signal.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override { machine = history::machineIdentity().id; }

    // Keeps `run` in the history the window will read, as this machine's.
    void keep(SampleRun run, const std::string& source) {
        // A run still carrying the SampleRun default id becomes this machine's. One given its own
        // id, like run 4 of the first test with "fedcba9876543210", keeps it and stays foreign.
        if (run.machineID == SampleRun{}.machineID) run.machineID = machine;
        // Must be the path the view derives from XDG_DATA_HOME; written elsewhere, the runs would
        // leave the window with an empty history.
        const auto file = std::filesystem::path(directory.path()) / "tallyforge" / "history.sqlite3";
        std::filesystem::create_directories(file.parent_path());
        auto opened = history::RunHistory::open(history::locationFromText(file.string(), file));
        // ASSERT_ returns from the function it stands in, so keep has to return void, and a
        // failure here ends keep but not the calling test.
        ASSERT_TRUE(opened) << opened.error().message;
        auto added = opened->add(testing::sampleEntry(run, source));
        ASSERT_TRUE(added) << added.error().message;
    }

    // The count is a total since the spy was made, not the number of new signals: a second load is
    // awaited with 2, a third with 3. Signals already in return at once; otherwise it gives up
    // after 100 waits of at most 50 ms, about 5 seconds.
    static bool waitFor(QSignalSpy& spy, int count = 1) {
        for (int i = 0; i < 100 && spy.count() < count; ++i) spy.wait(50);
        return spy.count() >= count;
    }

    testing::TemporaryDirectory directory;
    // Has to stay below `directory`: members are built in the order declared, and this one takes
    // the directory's path.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", directory.path().c_str()};
    testing::ScopedEnvironment server{"TALLYFORGE_HISTORY", nullptr};
    std::string machine;
};

TEST_F(HistoryWindowTest, ListsThisMachinesRunsNewestFirstAndPlotsTheTrend) {
    // Runs 1 and 2 share governor and power state, so no mark may stand between them. Run 3
    // changes governor and kernel, which makes the two marks expected below, and run 4 belongs to
    // another machine.
    keep({.number = 1, .accuracy = true, .governor = "performance", .acOnline = true}, "app");
    keep({.number = 2, .accuracy = true, .governor = "performance", .acOnline = true}, "app");
    keep({.number = 3, .governor = "powersave", .acOnline = true, .kernel = "6.6.0"}, "cli");
    keep({.number = 4, .machineID = "fedcba9876543210", .hostname = "elsewhere"}, "cli");

    HistoryView view;
    view.resize(1100, 760);
    QSignalSpy runs(&view, &HistoryView::runsLoaded);
    QSignalSpy trend(&view, &HistoryView::trendLoaded);
    view.reload();
    ASSERT_TRUE(waitFor(runs) && waitFor(trend));

    const auto& lines = view.runList()->runs();
    ASSERT_EQ(lines.size(), 3u);
    // Row 0 is run 3, the only one of this machine kept from "cli" and without accuracy; rows 1
    // and 2 are runs 2 and 1.
    EXPECT_EQ(lines[0].from(), "cli");
    EXPECT_FALSE(lines[0].accuracy);
    EXPECT_EQ(lines[1].from(), "app");
    EXPECT_TRUE(lines[1].accuracy);
    EXPECT_GT(lines[0].started(), lines[1].started());
    EXPECT_GT(lines[1].started(), lines[2].started());
    EXPECT_TRUE(view.status()->text().startsWith(QStringLiteral("3 runs on this machine")))
        << view.status()->text().toStdString();
    EXPECT_EQ(view.runList()->cellText(0, 3), QStringLiteral("2/2"));

    // cpuInteger, the first benchmark: one point per run of this machine, oldest first.
    const auto& points = view.plot()->points();
    ASSERT_EQ(points.size(), 3u);
    // The plot runs opposite to the list, so points[0] is run 1. Sample scores follow the run
    // number: 1000.25, 2000.25 and 3000.25 for runs 1 to 3.
    EXPECT_DOUBLE_EQ(points[0].score, 1000.25);
    EXPECT_EQ(points[0].passes, 3);
    EXPECT_DOUBLE_EQ(points[0].high, 1002.25);
    // A point's changes are measured against the run before it: run 2 matches run 1, so it has
    // none.
    EXPECT_TRUE(points[1].changes.empty());
    EXPECT_EQ(points[2].changes,
              (std::vector<std::string>{"governor: performance -> powersave", "kernel: 6.1.0 -> 6.6.0"}));

    // Another benchmark: the one run holding it.
    view.selectBenchmark(BenchmarkID::memoryStream);
    ASSERT_TRUE(waitFor(trend, 2));
    EXPECT_EQ(view.plot()->points().size(), 3u);
    view.selectBenchmark(BenchmarkID::ssdRandom);
    // A benchmark without results still has to signal trendLoaded. Without this wait the three
    // points of the previous benchmark could still be in the plot.
    ASSERT_TRUE(waitFor(trend, 3));
    EXPECT_TRUE(view.plot()->points().empty());
}

TEST_F(HistoryWindowTest, TwoSelectedRunsAreComparedWithVerdicts) {
    keep({.number = 1, .accuracy = true}, "app");
    keep({.number = 2, .accuracy = true}, "app");
    keep({.number = 3}, "cli");
    HistoryView view;
    QSignalSpy runs(&view, &HistoryView::runsLoaded);
    QSignalSpy compared(&view, &HistoryView::comparisonShown);
    view.reload();
    ASSERT_TRUE(waitFor(runs));

    struct Case {
        std::vector<int> rows;
        QString verdict;  // of the first benchmark
        QString tooltip;  // its start
        bool spread;      // whether the tooltip gives the spreads and p
        double change;
    };
    // Rows are newest first: row 2 is run 1, row 1 run 2, row 0 run 3.
    const QString onePass = QStringLiteral("not comparable: one pass each; switch on Accuracy Mode");
    // The change is always taken from the older run to the newer. Runs 1 and 2 give 1000 /
    // 1000.25, shown as +100.0%, whichever row was clicked first. Run 3 was kept without accuracy,
    // so the last case has no verdict, yet its change of 1000 / 2000.25 is still shown, as +50.0%.
    const Case cases[] = {
        {{1, 2},
         QStringLiteral("faster"),
         QStringLiteral("faster\nspread "),
         true,
         (2000.25 - 1000.25) / 1000.25 * 100},
        {{2, 1},
         QStringLiteral("faster"),
         QStringLiteral("faster\nspread "),
         true,
         (2000.25 - 1000.25) / 1000.25 * 100},  // order of clicks aside
        {{0, 1}, QStringLiteral("not comparable"), onePass, false, (3000.25 - 2000.25) / 2000.25 * 100},
    };
    int shown = 0;
    for (const Case& c : cases) {
        // Going through a single row makes {2, 1} after {1, 2} a new choice instead of the same
        // two rows again.
        view.runList()->selectRows({c.rows.front()});  // one run, then the other beside it
        view.runList()->selectRows(c.rows);
        // Relies on one comparisonShown per pair. If the single row above emitted it too, the wait
        // could end before the pair's table is filled.
        ASSERT_TRUE(waitFor(compared, ++shown));
        CompareTableView* table = view.compareTable();
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->cellText(0, 4), c.verdict);
        const QString tip = table->cellToolTip(0, 4);
        EXPECT_TRUE(tip.startsWith(c.tooltip)) << tip.toStdString();
        // Compared with the flag instead of just expected, so the spread and p must also be absent
        // where there is no verdict.
        EXPECT_EQ(tip.contains(QStringLiteral("spread")), c.spread) << tip.toStdString();
        EXPECT_EQ(tip.contains(QStringLiteral(", p ")), c.spread) << tip.toStdString();
        EXPECT_EQ(table->cellText(0, 3), QString::asprintf("%+.1f%%", c.change));
    }
    // Still the last case, rows 0 and 1: run 2 is the older, so it is the "before" although its
    // row was given second.
    EXPECT_TRUE(view.compareNotes()->text().contains(QStringLiteral("Run 2 (before) against run 3 (after)")))
        << view.compareNotes()->text().toStdString();

    // No wait here: selectRows itself has to clear the table and put the hint back before it
    // returns.
    view.runList()->selectRows({0});
    EXPECT_EQ(view.compareTable()->rowCount(), 0);
    EXPECT_EQ(view.compareNotes()->text(), QStringLiteral("Select two runs to compare them."));
}

// The usual keys close the window, from wherever the keyboard is in it; it opens with the
// keyboard in the list of runs.
TEST_F(HistoryWindowTest, EscapeAndCtrlWCloseTheWindowAndTheKeyboardStartsInTheRuns) {
    keep({.number = 1}, "app");
    HistoryView view;
    view.setWindowFlags(Qt::Window);
    QSignalSpy runs(&view, &HistoryView::runsLoaded);
    view.reload();
    ASSERT_TRUE(waitFor(runs));
    struct Case {
        const char* what = "";
        QKeyCombination keys;
        QWidget* from = nullptr;
    };
    // The widgets are looked up once and used in every round, which works because closing only
    // hides the view. findChild gives null if there is no button; the loop checks that before
    // using it.
    const Case cases[] = {
        {"Esc in the runs", QKeyCombination(Qt::Key_Escape), view.runList()},
        {"Ctrl+W in the runs", QKeyCombination(Qt::ControlModifier, Qt::Key_W), view.runList()},
        {"Esc in the comparison", QKeyCombination(Qt::Key_Escape), view.compareTable()},
        {"Ctrl+W on the export button", QKeyCombination(Qt::ControlModifier, Qt::Key_W),
         view.findChild<QPushButton*>()},
    };
    bool first = true;
    for (const Case& c : cases) {
        view.show();
        view.activateWindow();
        // A widget gets the keyboard focus only in the active window, so both the focus check and
        // setFocus below depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view)) << c.what;
        // Only the first showing tells where the keyboard starts; later rounds have already moved
        // the focus with setFocus.
        if (first) {
            EXPECT_EQ(QApplication::focusWidget(), view.runList());
        }
        first = false;
        ASSERT_NE(c.from, nullptr) << c.what;
        c.from->setFocus();
        // The key goes to the child, not to the view, so the window must catch it from wherever
        // the focus is.
        QTest::keyClick(c.from, c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_FALSE(view.isVisible()) << c.what;
    }
}

TEST_F(HistoryWindowTest, ExportWritesThePlotAsAPNGOrSaysWhyNot) {
    keep({.number = 1, .accuracy = true}, "app");
    keep({.number = 2}, "cli");
    HistoryView view;
    view.resize(1000, 700);
    QSignalSpy trend(&view, &HistoryView::trendLoaded);
    view.reload();
    // The export draws what the plot holds at that moment; before the trend is in, there would be
    // no points to find below.
    ASSERT_TRUE(waitFor(trend));

    const QString path = QString::fromStdString((directory.path() / "plot.png").string());
    // An empty string means success; a failure returns the message to show.
    EXPECT_EQ(view.exportPlot(path), QString());
    QImage written;
    ASSERT_TRUE(written.load(path, "PNG"));
    EXPECT_EQ(written.size(), view.plot()->size());
    // The points are drawn: some pixel of the plot is far from the panel's grey.
    bool painted = false;
    // Grey has a saturation of 0 out of 255, so 120 is reached only by a strong colour. Every
    // second pixel each way is enough to hit a drawn point, and both loops stop at the first hit.
    for (int y = 0; y < written.height() && !painted; y += 2)
        for (int x = 0; x < written.width() && !painted; x += 2)
            painted = QColor(written.pixel(x, y)).saturation() > 120;
    EXPECT_TRUE(painted);

    // The folder "missing" is never made: the export must report that, not create the folder.
    const QString nowhere = QString::fromStdString((directory.path() / "missing" / "plot.png").string());
    EXPECT_TRUE(view.exportPlot(nowhere).startsWith(QStringLiteral("Cannot write")));
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(HistoryWindowTest, NoHistoryYetSaysSoAndCreatesNothing) {
    HistoryView view;
    QSignalSpy runs(&view, &HistoryView::runsLoaded);
    view.reload();
    // runsLoaded has to come even when there is no database, or the window could not tell "empty"
    // from "still reading".
    ASSERT_TRUE(waitFor(runs));
    EXPECT_TRUE(view.runList()->runs().empty());
    EXPECT_TRUE(view.status()->text().startsWith(QStringLiteral("No runs kept yet")))
        << view.status()->text().toStdString();
    // Nothing called keep here, so a file at this path could only come from the view: reading must
    // not create the database.
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "tallyforge" / "history.sqlite3"));
}

}  // namespace
}  // namespace tallyforge::app
