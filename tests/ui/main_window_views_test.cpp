/*
 * Tests the main window's widgets at two levels. The ContentView tests build the whole view over a
 * store, act through mouse clicks or direct store calls, turn the loop, and then read the widgets
 * back. Where a run must be observed half way, a gated workload is installed before build(), the
 * pass is awaited inside the gate, and the gate is opened once the checks are done. The remaining
 * tests need no store: tables of cases pin the functions that turn state into row status, gauge
 * share and sidebar width, while geometry and paint tests work on single rows and buttons.
 */
#include <gtest/gtest.h>

#include <QSplitter>
#include <QTest>
#include <memory>
#include <sstream>

#include "model/text_rules.h"
#include "run/store_fixture.h"
#include "ui/accuracy_mode_box.h"
#include "ui/category_section.h"
#include "ui/content_view.h"
#include "ui/control_button.h"
#include "ui/dashboard_rules.h"
#include "ui/header_view.h"
#include "ui/partial_paint.h"
#include "ui/score_gauge.h"
#include "ui/sidebar_view.h"
#include "ui/test_row.h"

namespace tallyforge::ui {
namespace {

using tallyforge::testing::Gate;
using tallyforge::testing::messages;
using tallyforge::testing::okOutcome;

// The main window's content over a store on virtual time, with stand-in workloads.
class ContentViewTest : public tallyforge::testing::StoreTest {
protected:
    // Called by each test rather than from SetUp, so that a test can replace workloads before they
    // are handed to the store. It returns void because ASSERT_TRUE needs that.
    void build() {
        // The temperature reader returns a default reading, so no test depends on the sensors of
        // the machine it runs on.
        auto owned =
            std::make_unique<BenchmarkStore>(loop, loop, workloads, [] { return TemperatureReading{}; });
        // The raw pointer has to be taken before the move on the next line, which leaves owned
        // null.
        store_ = owned.get();
        view = std::make_unique<ContentView>(std::move(owned), ResultCardActions{});
        // A fixed size and a shown window settle the layout that the pane width checks and the
        // click positions rely on.
        view->resize(1180, 760);
        view->show();
        // The store is reading temperatures at first; waiting for the end of that gives the tests
        // a settled starting state.
        ASSERT_TRUE(loop.runUntil([&] { return !store_->isReadingTemperatures(); }));
    }
    // The order matters: destroying the view destroys the store, whose destructor joins the
    // worker. If an assertion ended the test early, a pass that ignores its stop flag would still
    // sit in the gate and the join would never return, so the gate opens first.
    void TearDown() override {
        gate.open();
        view.reset();
    }

    // Usable between build() and the destruction of the view; before that store_ is null,
    // afterwards it dangles.
    BenchmarkStore& s() { return *store_; }
    SidebarView& sidebar() { return *view->sidebar(); }

    // Every control of the sidebar and header with its enabled state, in one line.
    std::string enabledStates() {
        std::ostringstream out;
        // Bools stream as 0 or 1, which is the form the two expected strings below use.
        out << "All=" << sidebar().allButton()->isEnabled()
            << " Selected=" << sidebar().selectedButton()->isEnabled()
            << " Stop=" << sidebar().stopButton()->isEnabled()
            << " Accuracy=" << sidebar().accuracyBox()->toggle()->isEnabled()
            << " Run=" << view->header()->runButton()->isEnabled()
            << " HeaderAll=" << view->header()->allButton()->isEnabled();
        // The rows are folded into one flag: a single disabled row turns Rows to 0.
        bool rows = true;
        for (BenchmarkID id : allBenchmarkIDs) rows = rows && sidebar().row(id)->isEnabled();
        out << " Rows=" << rows;
        return out.str();
    }

    // Sends a press and release at the widget's centre, in its own coordinates. Going through
    // mouse events means a disabled control gets the chance to ignore the click, which calling its
    // handler directly would bypass.
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    Gate gate;
    std::unique_ptr<ContentView> view;
    // Not owned: the store belongs to the view, which received it in build().
    BenchmarkStore* store_ = nullptr;
};

// Names and order must match what enabledStates() writes, since whole strings are compared; a
// mismatch then shows the state of all controls at once.
constexpr const char* idleControls = "All=1 Selected=1 Stop=0 Accuracy=1 Run=1 HeaderAll=1 Rows=1";
// Rows stay enabled during a run because the selection may still change then.
constexpr const char* runningControls = "All=0 Selected=0 Stop=1 Accuracy=0 Run=0 HeaderAll=0 Rows=1";

// Stopping is a request, not an end. The run counts as active until its pass has returned, so the
// start controls must stay disabled in between.
TEST_F(ContentViewTest, ControlsFollowWhetherARunIsActiveAlsoWhileAStoppedRunUnwinds) {
    // A pass that ignores its stop flag keeps the stopped run unwinding until the gate opens.
    workloads.set(BenchmarkID::cpuInteger, gate.workload(okOutcome(10), false));
    build();
    EXPECT_EQ(enabledStates(), idleControls);

    s().setSelectedID(BenchmarkID::cpuInteger);
    click(sidebar().selectedButton());
    // The click leaves work posted on the loop; after running it, waiting for the gate makes sure
    // the pass is really under way when the controls are read.
    loop.runPosted();
    ASSERT_TRUE(gate.waitEntered(1));
    EXPECT_EQ(enabledStates(), runningControls);

    click(sidebar().stopButton());
    // The message is logged with the click itself, while the pass is still held in the gate.
    EXPECT_EQ(messages(s()).back(), "Run stopped");
    EXPECT_TRUE(s().isRunActive());
    EXPECT_EQ(enabledStates(), runningControls) << "while the stopped pass unwinds";

    gate.open();
    ASSERT_TRUE(loop.runUntil([&] { return !s().isRunActive(); }));
    EXPECT_EQ(enabledStates(), idleControls);
}

TEST_F(ContentViewTest, ControlsAreIdleAgainAfterARunFinishes) {
    build();
    click(view->header()->allButton());
    // Read before the loop turns again, so the controls have to switch within the click and not at
    // some later update.
    EXPECT_EQ(enabledStates(), runningControls);
    ASSERT_TRUE(loop.runUntil([&] { return !s().isRunActive(); }));
    EXPECT_EQ(enabledStates(), idleControls);
    // One entry per benchmark: 3 + 1 + 3 + 3 + 2 + 1 over the six categories makes 13.
    EXPECT_EQ(s().runSummary()->total, 13);
}

TEST_F(ContentViewTest, DisabledStartControlsIgnoreClicksDuringARun) {
    workloads.set(BenchmarkID::metalVisual, gate.workload(okOutcome(10)));
    build();
    click(view->header()->runButton());  // metalVisual is selected at start
    loop.runPosted();
    ASSERT_TRUE(gate.waitEntered(1));
    // Taken once the run is under way, so any message added later comes from the clicks below.
    const auto log = messages(s());
    // The element type is spelled out because the buttons and the toggle may have different
    // pointer types, from which no common type would be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             sidebar().allButton(), sidebar().selectedButton(), view->header()->runButton(),
             view->header()->allButton(), sidebar().accuracyBox()->toggle()})
        click(control);
    // Gives a start that was merely queued the chance to show up in the log before the comparison.
    loop.runPosted();
    EXPECT_EQ(messages(s()), log);
    EXPECT_FALSE(s().accuracyMode());
    EXPECT_EQ(s().runningID(), BenchmarkID::metalVisual);
}

// Selected and running are separate states: the header and the row highlight follow the first, the
// spinner follows the second.
TEST_F(ContentViewTest, ClickingARowDuringARunChangesTheHeaderButNotTheRunningBenchmark) {
    workloads.set(BenchmarkID::cpuInteger, gate.workload(okOutcome(10)));
    build();
    click(sidebar().row(BenchmarkID::cpuInteger));
    EXPECT_EQ(view->header()->shownID(), BenchmarkID::cpuInteger);
    click(sidebar().selectedButton());
    loop.runPosted();
    ASSERT_TRUE(gate.waitEntered(1));

    click(sidebar().row(BenchmarkID::ssdRandom));
    EXPECT_EQ(s().selectedID(), BenchmarkID::ssdRandom);
    EXPECT_EQ(view->header()->shownID(), BenchmarkID::ssdRandom);
    EXPECT_EQ(view->header()->accessibleName(), "SSD Random");
    EXPECT_TRUE(sidebar().row(BenchmarkID::ssdRandom)->isSelectedRow());
    EXPECT_FALSE(sidebar().row(BenchmarkID::cpuInteger)->isSelectedRow());
    EXPECT_EQ(s().runningID(), BenchmarkID::cpuInteger);
    EXPECT_EQ(sidebar().row(BenchmarkID::cpuInteger)->status().kind, RowStatusKind::spinner);
    // This benchmark is selected but has not run, so its row still shows the expected duration.
    EXPECT_EQ(sidebar().row(BenchmarkID::ssdRandom)->status().text, "15s");

    gate.open();
    ASSERT_TRUE(loop.runUntil([&] { return !s().isRunActive(); }));
    // A score of 10 is shown with two decimals; larger scores get fewer, as the row status cases
    // below show.
    EXPECT_EQ(sidebar().row(BenchmarkID::cpuInteger)->status().text, "10.00");
    EXPECT_EQ(s().rows().at(BenchmarkID::ssdRandom).state, TestRunState::idle);
}

// Checks both directions: the click must reach the store, and a change made in the store must
// reach the toggle without a click.
TEST_F(ContentViewTest, AccuracySwitchSetsTheModeAndTheBoxFollowsTheStore) {
    build();
    click(sidebar().accuracyBox()->toggle());
    EXPECT_TRUE(s().accuracyMode());
    s().setAccuracyMode(false);
    EXPECT_FALSE(sidebar().accuracyBox()->toggle()->isChecked());
    EXPECT_EQ(sidebar().accuracyBox()->toolTip(),
              "Optional: run each benchmark three times and report the median result.");
}

TEST_F(ContentViewTest, GaugeAndRowsShowAFreshStoreAndAFinishedRun) {
    // One skipped and one failed benchmark, so that the finished count differs from the total.
    workloads.set(BenchmarkID::openCLCompute, instant(BenchmarkOutcome::skipped("none")));
    workloads.set(BenchmarkID::ssdRandom, instant(BenchmarkOutcome::failed("broken")));
    build();
    EXPECT_EQ(sidebar().scoreGauge()->scoreText(), "0.00");
    EXPECT_EQ(sidebar().scoreGauge()->countText(), "0/13 tests");
    EXPECT_EQ(sidebar().scoreGauge()->fraction(), 0);
    EXPECT_EQ(sidebar().row(BenchmarkID::cineTile)->status().text, "20s");

    s().runAll();
    ASSERT_TRUE(loop.runUntil([&] { return !s().isRunActive(); }));
    // Skipped and failed benchmarks do not count as completed: 13 - 1 - 1 = 11, and the gauge
    // fills to 11/13.
    EXPECT_EQ(sidebar().scoreGauge()->countText(), "11/13 tests");
    // The expected text is computed from the store's own total, so this checks that gauge and
    // store agree, not how the total is calculated.
    EXPECT_EQ(sidebar().scoreGauge()->scoreText().toStdString(), scoreText(s().totalScore()));
    EXPECT_DOUBLE_EQ(sidebar().scoreGauge()->fraction(), 11.0 / 13);
    EXPECT_EQ(sidebar().row(BenchmarkID::openCLCompute)->status().kind, RowStatusKind::skipped);
    EXPECT_EQ(sidebar().row(BenchmarkID::ssdRandom)->status().kind, RowStatusKind::failed);
    EXPECT_EQ(sidebar().row(BenchmarkID::cpuInteger)->status(), (RowStatus{RowStatusKind::score, "100.00"}));
}

TEST_F(ContentViewTest, SplitViewPanesKeepTheirLimits) {
    build();
    EXPECT_EQ(sidebar().minimumWidth(), 250);
    EXPECT_EQ(sidebar().maximumWidth(), 330);
    EXPECT_EQ(view->dashboard()->minimumSize(), QSize(560, 520));
    // At the 1180 pixels set in build(), the sidebar gets its ideal width, which lies between the
    // two limits above.
    EXPECT_EQ(sidebar().width(), 288);
    EXPECT_FALSE(view->splitter()->childrenCollapsible());
}

// Writes categories, icons and members into one text, so a reordered, missing or doubled entry
// fails the comparison and is visible in the output.
TEST_F(ContentViewTest, SectionsListEveryCategoryInOrderWithItsMembers) {
    build();
    std::ostringstream out;
    for (const CategorySection* section : sidebar().sections()) {
        out << categoryLabel(section->category()) << "(" << categoryIcon(section->category()) << "):";
        for (const TestRow* row : section->rows()) out << " " << rawValue(row->id());
        out << "\n";
    }
    EXPECT_EQ(out.str(),
              "CPU(cpu): cpuInteger cpuFloating cpuCrypto\n"
              "Render(cube.transparent): cineTile\n"
              "GPU(display): metalVisual metalCompute openCLCompute\n"
              "SSD(internaldrive): ssdSequential ssdRealSpeed ssdRandom\n"
              "RAW(film.stack): rawCPUDecode rawMetalDecode\n"
              "System(gauge.with.dots.needle.bottom.50percent): memoryStream\n");
}

// The gate stays closed here, so the stop flag is what ends the pass. Without a stop on
// destruction, the join inside view.reset() would wait forever.
TEST_F(ContentViewTest, ContentGoingAwayStopsTheRunAndWaitsForThePass) {
    workloads.set(BenchmarkID::metalVisual, gate.workload(okOutcome(10)));
    build();
    s().runSelected();
    loop.runPosted();
    ASSERT_TRUE(gate.waitEntered(1));
    view.reset();  // the store goes with it; its destructor joins the worker
    // The gate is a member of the fixture and outlives the view, so it can still be asked after
    // the store is gone.
    EXPECT_TRUE(gate.sawStop());
}

// An empty row in a case means a benchmark that has not run: idle, with no outcome.
struct RowStatusCase {
    BenchmarkID id;
    BenchmarkRowState row;
    RowStatus expected;
};

class RowStatusTest : public ::testing::TestWithParam<RowStatusCase> {};

TEST_P(RowStatusTest, ShowsWhatTheRowStateSays) {
    EXPECT_EQ(rowStatus(GetParam().id, GetParam().row), GetParam().expected);
}

// Decimals shrink as scores grow: 1234.56 becomes "1234.6" and 12345.6 becomes "12346". A done row
// without an outcome falls back to "ok". Skipped and failed rows carry an empty text, so the
// reason "x" does not appear there.
INSTANTIATE_TEST_SUITE_P(
    States, RowStatusTest,
    ::testing::Values(RowStatusCase{BenchmarkID::cpuInteger, {}, {RowStatusKind::duration, "15s"}},
                      RowStatusCase{BenchmarkID::memoryStream, {}, {RowStatusKind::duration, "12s"}},
                      RowStatusCase{BenchmarkID::cineTile, {}, {RowStatusKind::duration, "20s"}},
                      RowStatusCase{BenchmarkID::rawMetalDecode, {}, {RowStatusKind::duration, "18s"}},
                      RowStatusCase{BenchmarkID::ssdRealSpeed, {}, {RowStatusKind::duration, "10s"}},
                      RowStatusCase{BenchmarkID::cpuInteger,
                                    {TestRunState::running, std::nullopt},
                                    {RowStatusKind::spinner, ""}},
                      RowStatusCase{BenchmarkID::cpuInteger,
                                    {TestRunState::done, std::nullopt},
                                    {RowStatusKind::score, "ok"}},
                      RowStatusCase{BenchmarkID::cpuInteger,
                                    {TestRunState::done, okOutcome(12345.6)},
                                    {RowStatusKind::score, "12346"}},
                      RowStatusCase{BenchmarkID::cpuInteger,
                                    {TestRunState::done, okOutcome(1234.56)},
                                    {RowStatusKind::score, "1234.6"}},
                      RowStatusCase{BenchmarkID::openCLCompute,
                                    {TestRunState::skipped, BenchmarkOutcome::skipped("x")},
                                    {RowStatusKind::skipped, ""}},
                      RowStatusCase{BenchmarkID::ssdRandom,
                                    {TestRunState::failed, BenchmarkOutcome::failed("x")},
                                    {RowStatusKind::failed, ""}}));

struct GaugeCase {
    int completed;
    int total;
    double fraction;
};
class GaugeFractionTest : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeFractionTest, IsTheClampedShare) {
    EXPECT_DOUBLE_EQ(gaugeFraction(GetParam().completed, GetParam().total), GetParam().fraction);
}

// Counts outside the range are clamped: 20 of 13 gives 1 and -2 of 13 gives 0. A total of zero or
// less gives 0, so 1 of 0 never reaches a division.
INSTANTIATE_TEST_SUITE_P(Shares, GaugeFractionTest,
                         ::testing::Values(GaugeCase{0, 13, 0}, GaugeCase{3, 13, 3.0 / 13},
                                           GaugeCase{13, 13, 1}, GaugeCase{20, 13, 1}, GaugeCase{1, 0, 0},
                                           GaugeCase{-2, 13, 0}, GaugeCase{4, -1, 0}));

TEST(GaugeTextTest, CountIsPlainDecimalWithoutOtherBlanks) {
    EXPECT_EQ(gaugeCountText(3, 13), "3/13 tests");
    EXPECT_EQ(gaugeCountText(0, 13), "0/13 tests");
}

// Both values are pixel widths: the room to be shared, and the part of it the sidebar should get.
struct SidebarWidthCase {
    int total;
    int sidebar;
};
class InitialSidebarWidthTest : public ::testing::TestWithParam<SidebarWidthCase> {};

TEST_P(InitialSidebarWidthTest, IsTheIdealWidthWithinTheLimits) {
    EXPECT_EQ(initialSidebarWidth(GetParam().total), GetParam().sidebar);
}

// The cases fit total minus 560, the dashboard's minimum width, held between 250 and 288. So 848
// leaves exactly 288, 839 leaves 279 and 810 leaves 250, while 600 would leave 40 and is raised to
// 250. Extra room, as with 2400, goes to the dashboard.
INSTANTIATE_TEST_SUITE_P(Widths, InitialSidebarWidthTest,
                         ::testing::Values(SidebarWidthCase{2400, 288}, SidebarWidthCase{1179, 288},
                                           SidebarWidthCase{848, 288}, SidebarWidthCase{839, 279},
                                           SidebarWidthCase{810, 250}, SidebarWidthCase{600, 250}));

TEST(TestRowGeometryTest, StatusAtTheTrailingEndAndTheTitleStopsEightPointsBeforeIt) {
    // Each width is 28 less than one of the sidebar widths checked above: 250, 288 and 330.
    for (const double width : {222.0, 260.0, 302.0}) {
        for (const RowStatus& status :
             {RowStatus{RowStatusKind::duration, "15s"}, RowStatus{RowStatusKind::spinner, ""},
              RowStatus{RowStatusKind::score, "12345"}}) {
            const QSizeF size(width, testRowHeight());
            const TestRowGeometry g = testRowGeometry(BenchmarkID::cpuInteger, status, size);
            SCOPED_TRACE(width);
            EXPECT_EQ(g.accentBar, QRectF(0, 0, 3, size.height()));
            EXPECT_EQ(g.iconWell.size(), QSizeF(28, 28));
            // The 3 pixel accent bar plus a gap of 10. With the 28 pixel well and another gap of
            // 10, the title starts at 51.
            EXPECT_DOUBLE_EQ(g.iconWell.left(), 13);
            EXPECT_DOUBLE_EQ(g.iconWell.center().y(), size.height() / 2);
            EXPECT_DOUBLE_EQ(g.title.left(), g.iconWell.right() + 10);
            EXPECT_DOUBLE_EQ(g.status.right(), width - 10);
            // The title gives way to the status: a wider status text moves its left edge, and the
            // title's right edge moves with it.
            EXPECT_DOUBLE_EQ(g.title.right(), g.status.left() - 8);
            // Bounds instead of exact values, because the heights of the text lines depend on the
            // font.
            EXPECT_GE(g.subtitle.top(), g.title.bottom() + 2);
            EXPECT_LE(g.subtitle.bottom(), size.height() - 8);
            // The spinner has no text to measure, so its width is fixed.
            if (status.kind == RowStatusKind::spinner) {
                EXPECT_EQ(g.status.width(), 18);
            }
        }
    }
}

// The running row's spinner repaints its status view ten times a second; whatever the row skips
// then, it must draw there what a whole repaint draws (selected or not, running or finished).
TEST(TestRowPaintTest, PartialRepaintsDrawWhatAWholeRepaintDraws) {
    BenchmarkOutcome outcome = okOutcome(1234.5);
    for (const BenchmarkRowState& state : {BenchmarkRowState{TestRunState::running, std::nullopt},
                                           BenchmarkRowState{TestRunState::done, outcome}}) {
        for (const bool selected : {false, true}) {
            for (const bool timeline : {false, true}) {
                // A new row for each combination, so nothing drawn or cached for an earlier state
                // can hide a difference.
                TestRow row(BenchmarkID::cpuFloating);
                row.resize(260, static_cast<int>(testRowHeight()));
                row.updateFromState(state, selected, timeline);
                // Built from the row's own status, size and timeline offer, so that the rectangles
                // match the ones the row paints with.
                const TestRowGeometry g = testRowGeometry(BenchmarkID::cpuFloating, row.status(),
                                                          QSizeF(row.size()), row.offersTimeline());
                // Inside tallyforge, plain testing finds the project's own namespace; googletest's
                // needs the leading colons.
                SCOPED_TRACE(::testing::Message() << "state " << static_cast<int>(state.state) << " selected "
                                                  << selected << " timeline " << timeline);
                // Only a finished row offers its timeline.
                EXPECT_EQ(row.offersTimeline(), timeline && state.state == TestRunState::done);
                EXPECT_EQ(g.timelineLink.has_value(), row.offersTimeline());
                if (g.timelineLink) {
                    // toAlignedRect() rounds outwards to whole pixels, so the region covers the
                    // link even where its edges are fractional.
                    EXPECT_EQ(testing::partialPaintDifferences(row, g.timelineLink->toAlignedRect()), 0);
                    // The link takes its room from the subtitle, with the same gap of 8 that
                    // separates title and status.
                    EXPECT_LE(g.subtitle.right(), g.timelineLink->left() - 8);
                    EXPECT_DOUBLE_EQ(g.timelineLink->right(), row.width() - 10);
                }
                // One pixel larger on each side than the status, so the region also takes in the
                // background next to it.
                EXPECT_EQ(
                    testing::partialPaintDifferences(row, g.status.toAlignedRect().adjusted(-1, -1, 1, 1)),
                    0);
                // The left part at full height: accent bar, icon well and the start of the title,
                // which the edge at 120 may cut through.
                EXPECT_EQ(testing::partialPaintDifferences(row, QRect(0, 0, 120, row.height())), 0);
                // A strip three pixels high across the whole row, cutting through the vertically
                // centred icon well, so that items touched in part must be drawn too.
                EXPECT_EQ(testing::partialPaintDifferences(row, QRect(0, row.height() / 2, 260, 3)), 0);
            }
        }
    }
}

TEST(ControlButtonTest, FaceIsPaddedElevenByEight) {
    ControlButton button("play.fill", "All", true);
    // The size follows from the label alone, so it can be asked for without a button; the button's
    // size hint has to agree with it.
    const QSize face = ControlButton::faceSize("All");
    EXPECT_EQ(button.sizeHint(), face);
    EXPECT_GE(face.height(), 16 + 10);
    // The width follows the label, whereas the icon button below has a fixed square size and shows
    // its label as a tooltip.
    EXPECT_GT(ControlButton::faceSize("Selected").width(), face.width());
    IconButton icon("stop.fill", "Stop", Qt::red);
    EXPECT_EQ(icon.sizeHint(), QSize(32, 32));
    EXPECT_EQ(icon.toolTip(), "Stop");
}

}  // namespace
}  // namespace tallyforge::ui
