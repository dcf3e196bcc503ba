/*
 * Checks the dashboard twice over: first the pure rules that turn a state and a size into numbers,
 * texts and rectangles, then the real widgets, which must agree with those rules. Widget tests
 * replace workloads, build the store, build the dashboard over it, start a run and wait for its
 * end, in that order. The view observes the store, so it has to be destroyed first. A Gate holds a
 * workload in mid-run while virtual time is moved by hand, which makes elapsed times exact. The
 * log and paint tests work on single widgets without a store, and the paint tests compare rendered
 * pixels.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"
#include "ui/dashboard_fixture.h"
#include "ui/dashboard_rules.h"
#include "ui/log_rows.h"
#include "ui/panels.h"
#include "ui/partial_paint.h"
#include "ui/save_result_card_button.h"
#include "ui/visual_stage.h"

namespace tallyforge::ui {
namespace {

using tallyforge::testing::Gate;
using tallyforge::testing::okOutcome;
using testing::DashboardTest;
using namespace look;

// Stands for a missing or broken measurement. Ordering comparisons with it are false, so a clamp
// has to treat it as a case of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- the 760 switch and the two clamps -----------------------------------------------------

struct SizeCase {
    int width;
    int height;
    // 0.38 of the window height, kept within 220 and 280: 600 gives 228, 520 would give 197.6 and
    // is raised to 220.
    double stageHeight;
    // True from a width of 760 on, including 760 itself.
    bool sideBySide;
    // Otherwise 0.32 of the width, with 270 as the ceiling: 760 gives 243.2, while 1200 would give
    // 384 and is cut to 270.
    double machineWidth;  // 0 when stacked
};

// Joins the store and dashboard fixture with a table parameter, so each row gets a dashboard of
// its own.
class DashboardSizes : public DashboardTest, public ::testing::WithParamInterface<SizeCase> {};

// The same row is checked against the geometry function and then against the frames of a shown
// view, so the two can't drift apart.
TEST_P(DashboardSizes, SwitchAndClampsAsNumbersAndAsFrames) {
    const SizeCase c = GetParam();
    const DashboardGeometry geometry = dashboardGeometry(c.width, c.height);
    EXPECT_DOUBLE_EQ(geometry.stageHeight, c.stageHeight);
    EXPECT_EQ(geometry.sideBySide, c.sideBySide);
    EXPECT_DOUBLE_EQ(geometry.machinePanelWidth, c.machineWidth);

    // The real view places its panels by the same numbers.
    const DashboardFrames& frames = makeDashboard({c.width, c.height}).frames();
    // Frames lie on whole pixels, so the exact figures are rounded before the comparison: a
    // machine panel of 243.2 is 243 wide.
    EXPECT_EQ(frames.stage.height(), std::lround(c.stageHeight));
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it;
    // 14 is the gap between panels. A header 58 high from row 0 has bottom 57, and the stage would
    // start at 72.
    EXPECT_EQ(frames.stage.top(), frames.header.bottom() + 1 + 14);
    if (c.sideBySide) {
        EXPECT_EQ(frames.machine.width(), std::lround(c.machineWidth));
        EXPECT_EQ(frames.machine.top(), frames.result.top());
        EXPECT_EQ(frames.machine.left(), frames.result.right() + 1 + 14);
        EXPECT_EQ(frames.machine.right(), frames.stage.right());  // the result takes the rest
    } else {
        // Stacked panels share the left edge and the width, and keep the same gap of 14 between
        // them.
        EXPECT_EQ(frames.machine.left(), frames.result.left());
        EXPECT_EQ(frames.machine.width(), frames.result.width());
        EXPECT_EQ(frames.machine.top(), frames.result.bottom() + 1 + 14);
    }
    // The log keeps its height whatever the window size, and there is no summary because nothing
    // has run yet.
    EXPECT_EQ(frames.log.height(), 98);
    EXPECT_FALSE(frames.summary.has_value());
}

// The rows sit on both sides of each limit: widths 759 and 760 around the switch, and heights of
// 578 and 737, which miss the stage limits by less than a pixel.
INSTANTIATE_TEST_SUITE_P(
    Table, DashboardSizes,
    ::testing::Values(SizeCase{560, 520, 220, false, 0},     // low window: floor of the stage
                      SizeCase{759, 900, 280, false, 0},     // one point short of the switch
                      SizeCase{760, 600, 228, true, 243.2},  // the switch itself
                      SizeCase{760, 578, 220, true, 243.2},  // 0.38 x 578 = 219.64, clamped
                      SizeCase{700, 700, 266, false, 0},     // inside both clamps
                      SizeCase{800, 737, 280, true, 256},    // 0.38 x 737 = 280.06, clamped
                      SizeCase{1200, 1400, 280, true, 270},  // ceiling of both
                      SizeCase{740, 400, 220, false, 0}));

TEST(DashboardGeometryTest, MachinePanelFloorAndNonFiniteHeight) {
    EXPECT_DOUBLE_EQ(dashboardGeometry(760, 600).machinePanelWidth, 243.2);
    // A width of 767.5 is past the switch and below the ceiling, so the plain share shows: 0.32 x
    // 767.5 = 245.6.
    EXPECT_DOUBLE_EQ(dashboardGeometry(737.5 + 30, 600).machinePanelWidth, 245.6);
    // Below 236 / 0.32 = 737.5 the floor would apply, but the switch at 760 comes first.
    EXPECT_DOUBLE_EQ(dashboardGeometry(kInf, 600).machinePanelWidth, 270);
    // Not-a-number must not reach the layout; the stage takes its floor of 220 instead.
    EXPECT_DOUBLE_EQ(dashboardGeometry(900, kNaN).stageHeight, 220);
}

// One live view is taken across the switch, from side by side at 900 to stacked at 700, to show
// that the arrangement is worked out again on a resize and not just when the view is built.
TEST_F(DashboardTest, ResizingMovesThroughTheSwitchLive) {
    DashboardView& view = makeDashboard({900, 800});
    EXPECT_EQ(view.frames().machine.top(), view.frames().result.top());
    view.resize(700, 800);
    // Lets the resize and the layout that follows it finish before the frames are read.
    QApplication::processEvents();
    EXPECT_GT(view.frames().machine.top(), view.frames().result.bottom());
    // frames() is only the plan; the widgets themselves must have been moved to it.
    EXPECT_EQ(view.systemPanel()->geometry(), view.frames().machine);
    EXPECT_EQ(view.resultPanel()->geometry(), view.frames().result);
}

// --- the stage: live display or poster -------------------------------------------------------

struct StageCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    BenchmarkID selected;
    // Empty when nothing runs. It may differ from `selected`: a run goes on while another
    // benchmark is looked at.
    std::optional<BenchmarkID> running;
    StageLayer layer;
    bool spinner;
    const char* badgeLabel;
    const char* badgeIcon;
    const char* posterLabel;
};

// Needs no store or dashboard: stageContent() and overlay() work from plain values.
class StageTable : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageTable, ChoosesItsLayerBadgeAndCaption) {
    const StageCase c = GetParam();
    // The stage counts as running only when the running benchmark is the selected one. With
    // cpuCrypto selected while ssdRandom runs this is false, and a poster without a spinner is
    // expected.
    const bool isRunning = c.running.has_value() && *c.running == c.selected;
    const StageContent content = stageContent(c.selected, isRunning);
    EXPECT_EQ(content.layer, c.layer);
    EXPECT_EQ(content.spinner, c.spinner);
    EXPECT_EQ(content.badgeLabel, c.badgeLabel);
    EXPECT_EQ(content.badgeIcon, c.badgeIcon);
    EXPECT_EQ(content.posterLabel, c.posterLabel);
    // The overlay places the spinner by its own call, so it is checked separately: there must be a
    // rectangle exactly when the content asks for a spinner. The state reads 1 s of 15 at progress
    // 0.1.
    const auto overlay = VisualStage::overlay({c.selected, isRunning, 1, 15, 0.1, {}}, {800, 260});
    EXPECT_EQ(overlay.spinner.has_value(), c.spinner);
}

// Layer and spinner are separate choices. A running benchmark without an inline stage, such as
// cineTile, keeps its poster but still gets the spinner; ssdRandom gets the inline stage and the
// spinner.
INSTANTIATE_TEST_SUITE_P(
    Table, StageTable,
    ::testing::Values(StageCase{"idleCPU", BenchmarkID::cpuInteger, std::nullopt, StageLayer::poster, false,
                                "CPU", "cpu", "benchmark ready"},
                      StageCase{"runningSSDRandom", BenchmarkID::ssdRandom, BenchmarkID::ssdRandom,
                                StageLayer::inlineStage, true, "SSD", "internaldrive", "benchmark ready"},
                      StageCase{"otherSelectedDuringRun", BenchmarkID::cpuCrypto, BenchmarkID::ssdRandom,
                                StageLayer::poster, false, "CPU", "cpu", "benchmark ready"},
                      StageCase{"runningVisualTour", BenchmarkID::metalVisual, BenchmarkID::metalVisual,
                                StageLayer::poster, true, "GPU", "display", "visual benchmark ready"},
                      StageCase{"idleVisualTour", BenchmarkID::metalVisual, std::nullopt, StageLayer::poster,
                                false, "GPU", "display", "visual benchmark ready"},
                      StageCase{"runningMemory", BenchmarkID::memoryStream, BenchmarkID::memoryStream,
                                StageLayer::inlineStage, true, "System",
                                "gauge.with.dots.needle.bottom.50percent", "benchmark ready"},
                      StageCase{"runningTileRender", BenchmarkID::cineTile, BenchmarkID::cineTile,
                                StageLayer::poster, true, "Render", "cube.transparent", "benchmark ready"},
                      StageCase{"runningRawGPU", BenchmarkID::rawMetalDecode, BenchmarkID::rawMetalDecode,
                                StageLayer::poster, true, "RAW", "film.stack", "benchmark ready"},
                      StageCase{"runningOpenCL", BenchmarkID::openCLCompute, BenchmarkID::openCLCompute,
                                StageLayer::poster, true, "GPU", "display", "benchmark ready"}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST(StageTest, EveryBenchmarkHasAStageOfItsKind) {
    int inlineCount = 0;
    for (BenchmarkID id : allBenchmarkIDs) {
        inlineCount += hasInlineStage(id) ? 1 : 0;
        // A benchmark has an inline stage unless it opens a themed window or is metalVisual, which
        // is named apart because the window rule alone does not cover it.
        EXPECT_EQ(hasInlineStage(id), !opensThemedWindow(id) && id != BenchmarkID::metalVisual)
            << rawValue(id);
    }
    // The check in the loop would still hold if a benchmark changed sides in both functions at
    // once; the fixed count catches that.
    EXPECT_EQ(inlineCount, 7);
}

TEST_F(DashboardTest, StageFollowsTheRunningBenchmarkOnlyWhileItIsSelected) {
    Gate gate;
    // Replaced before makeStore(), so that the store runs the held workload.
    workloads.set(BenchmarkID::ssdRandom, gate.workload(okOutcome(300)));
    makeStore();
    DashboardView& view = makeDashboard({900, 700});
    store->setSelectedID(BenchmarkID::ssdRandom);
    store->runSelected();
    // Without this wait the clock could move before the workload has begun.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    loop.advanceSeconds(3.0);
    EXPECT_TRUE(view.stage()->state().isRunning);
    EXPECT_EQ(view.stage()->content().layer, StageLayer::inlineStage);
    // Virtual time moved by exactly 3 s, so the elapsed time can be compared without slack.
    EXPECT_DOUBLE_EQ(view.stage()->state().elapsed, 3.0);
    EXPECT_DOUBLE_EQ(view.stage()->state().target, 15.0);

    // The checks follow directly, with no processEvents() between, so the stage has to take the
    // new selection within the call.
    store->setSelectedID(BenchmarkID::cpuCrypto);  // the run goes on; the stage shows a poster
    EXPECT_FALSE(view.stage()->state().isRunning);
    EXPECT_EQ(view.stage()->content().layer, StageLayer::poster);
    EXPECT_FALSE(view.stage()->content().spinner);
    EXPECT_EQ(store->runningID(), BenchmarkID::ssdRandom);

    gate.open();
    waitForRunEnd();
    // Selecting the benchmark again after its run must not bring the live display back.
    store->setSelectedID(BenchmarkID::ssdRandom);
    EXPECT_FALSE(view.stage()->state().isRunning);
    EXPECT_EQ(view.stage()->content().layer, StageLayer::poster);
}

// --- the live display's numbers --------------------------------------------------------------

struct NumbersCase {
    const char* name;
    double elapsed;
    double target;
    // The raw progress as a caller might pass it: above 1, negative or not a number.
    double progress;
    // The raw value kept within 0 and 1, with not-a-number read as 0.
    double shownProgress;
    const char* elapsedText;
    const char* targetText;
    const char* percentText;
};

class InlineNumbers : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(InlineNumbers, ClampAndFloorAsTheyShow) {
    const NumbersCase c = GetParam();
    const InlineStageNumbers numbers = inlineStageNumbers(c.elapsed, c.target, c.progress);
    // The bar and the percent text come from the same clamped value, but only the text is cut to
    // whole percents: 0.999 stays 0.999 for the bar and reads "99%", so 100% does not show before
    // the end.
    EXPECT_DOUBLE_EQ(numbers.progress, c.shownProgress);
    EXPECT_EQ(numbers.elapsedText, c.elapsedText);
    EXPECT_EQ(numbers.targetText, c.targetText);
    EXPECT_EQ(numbers.percentText, c.percentText);
}

// Times are rounded to one decimal, and an exact half goes to the even digit: 17.25 reads "17.2s",
// 0.25 reads "0.2s". A finite target has a floor of one second, so 0 and 0.4 both read "1.0s",
// while a target that is infinite or not a number reads "0.0s".
INSTANTIATE_TEST_SUITE_P(
    Table, InlineNumbers,
    ::testing::Values(NumbersCase{"overfull", 17.25, 15, 1.7, 1.0, "17.2s", "15.0s", "100%"},
                      NumbersCase{"negative", 2.0, 15, -1, 0.0, "2.0s", "15.0s", "0%"},
                      NumbersCase{"notANumber", 2.0, 15, kNaN, 0.0, "2.0s", "15.0s", "0%"},
                      NumbersCase{"truncatedNotRounded", 14.99, 15, 0.999, 0.999, "15.0s", "15.0s", "99%"},
                      NumbersCase{"whole", 15, 15, 1.0, 1.0, "15.0s", "15.0s", "100%"},
                      NumbersCase{"zeroTargetReadsOneSecond", 0, 0, 0, 0, "0.0s", "1.0s", "0%"},
                      NumbersCase{"infiniteTarget", -3, kInf, 0.5, 0.5, "0.0s", "0.0s", "50%"},
                      NumbersCase{"notANumberClock", kNaN, kNaN, 0.25, 0.25, "0.0s", "0.0s", "25%"},
                      NumbersCase{"fractionalTarget", 0.25, 0.4, 0.625, 0.625, "0.2s", "1.0s", "62%"}),
    [](const ::testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

TEST(InlineStageLayoutTest, ItemsStackInsideThePaddingAtTheStageSizes) {
    for (const QSizeF size : {QSizeF(528, 220), QSizeF(900, 280), QSizeF(1400, 280)}) {
        // Three seconds into a target of ten. The size is the only thing that changes between the
        // rounds.
        const auto l = InlineBenchmarkStageView{BenchmarkID::ssdRealSpeed, 3, 10, 0.3}.layout(size);
        // The icon's place and size do not depend on the stage size; 24 is the side padding that
        // the time chip and the bar keep as well.
        EXPECT_EQ(l.iconWell.topLeft(), QPointF(24, 50));
        EXPECT_EQ(l.iconWell.size(), QSizeF(52, 52));
        // The small allowance takes up floating-point error in text widths.
        EXPECT_LE(l.timeChip.right(), size.width() - 24 + 0.01);
        // The title must give way before the chip, also on the narrowest stage, or the two texts
        // would overlap.
        EXPECT_LT(l.title.right(), l.timeChip.left());
        EXPECT_GE(l.status.top(), l.iconWell.bottom() + 14);
        // The padding of 24 is taken off on both sides: a stage 528 wide has a bar of 480.
        EXPECT_DOUBLE_EQ(l.bar.width(), size.width() - 48);
        // The explanation comes last in the stack, so its bottom edge shows whether everything
        // fits above the lower padding of 18.
        EXPECT_LE(l.explanation.bottom(), size.height() - 18) << size.width();
    }
}

TEST(TextRulesTest, SecondsTemperatureAndDuration) {
    EXPECT_EQ(secondsText(12.44), "12.4s");
    EXPECT_EQ(secondsText(0), "0.0s");
    // A time that is negative or not finite reads as zero instead of showing a sign or "inf".
    EXPECT_EQ(secondsText(-1), "0.0s");
    EXPECT_EQ(secondsText(kInf), "0.0s");
    EXPECT_EQ(temperatureText(54.4), "54 \u00B0C");
    EXPECT_EQ(temperatureText(std::nullopt), "Unavailable");
    // Not-a-number is treated like a reading that is absent.
    EXPECT_EQ(temperatureText(kNaN), "Unavailable");
    EXPECT_EQ(summaryDurationText(59.9), "59.9s");
    // From 60 s on the text is in minutes with one decimal: 75 / 60 = 1.25, shown as "1.2m". 59.9
    // is still below the switch and stays in seconds.
    EXPECT_EQ(summaryDurationText(75), "1.2m");
    EXPECT_EQ(summaryDurationText(60), "1.0m");
    EXPECT_EQ(summaryDurationText(kNaN), "0.0s");
    EXPECT_EQ(summaryDurationText(0), "0.0s");
}

TEST(TemperaturePillTest, AReadingThatIsMissingShowsDashes) {
    // Only the CPU has a reading here. The GPU pill must stay in its place with its label, so the
    // strip does not change shape when a sensor drops out.
    const auto pills = TemperatureStrip{{61.2, std::nullopt, std::nullopt}, false}.pills();
    EXPECT_EQ(pills[0].label, "CPU");
    EXPECT_EQ(pills[0].shownValue(), QString::fromUtf8("61 \u00B0C"));
    EXPECT_FALSE(pills[0].unavailable());
    EXPECT_EQ(pills[1].label, "GPU");
    EXPECT_TRUE(pills[1].unavailable());
    EXPECT_EQ(pills[1].shownValue(), "--");
    // Compact pills are smaller: 8/6 padding against 10/7.
    const auto compact = TemperatureStrip{{61.2, std::nullopt, std::nullopt}, true}.pills();
    // Both pills show the same text at the same size, so only the padding differs, counted on two
    // sides: 2 x (10 - 8) = 4 in width and 2 x (7 - 6) = 2 in height.
    EXPECT_DOUBLE_EQ(pills[0].size().width() - compact[0].size().width(), 4);
    EXPECT_DOUBLE_EQ(pills[0].size().height() - compact[0].size().height(), 2);
}

// --- the result panel ----------------------------------------------------------------------

TEST(ResultPanelTest, RunningExplanationOnlyForBenchmarksWithoutALiveStage) {
    const VisualBenchmarkLiveStats stats{120, 59.94, 48.2, 61.0};
    ResultPanelState state;
    state.row.state = TestRunState::running;
    // The statistics stay set for all the ids below, so it is the id, and not missing data, that
    // decides whether they show.
    state.visualStats = stats;
    state.elapsed = 7.3;
    state.target = 20;

    // This benchmark and ssdRandom have an inline stage that already shows the clock and progress,
    // so the result panel adds no explanation.
    state.id = BenchmarkID::cpuFloating;
    EXPECT_FALSE(ResultPanel::explanation(state));
    state.id = BenchmarkID::ssdRandom;
    EXPECT_FALSE(ResultPanel::explanation(state));

    // A running benchmark that keeps its poster gets the explanation with its clock, but no live
    // figures: those belong to metalVisual.
    state.id = BenchmarkID::cineTile;
    auto running = ResultPanel::explanation(state);
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->liveStats().empty());
    EXPECT_EQ(running->timeText(), "7.3s / 20.0s");

    state.id = BenchmarkID::metalVisual;
    running = ResultPanel::explanation(state);
    ASSERT_TRUE(running);
    const auto boxes = running->liveStats();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].label, "FPS");
    // 59.94 is shown with one decimal.
    EXPECT_EQ(boxes[0].value, "59.9");
    EXPECT_EQ(boxes[1].label, "Frames");
    EXPECT_EQ(boxes[1].value, "120");
    EXPECT_EQ(boxes[2].label, "Min/Max");
    EXPECT_EQ(boxes[2].value, "48.2 / 61.0");

    // Clock, target and statistics are still in the state; the row's state alone must remove the
    // explanation.
    state.row.state = TestRunState::idle;
    EXPECT_FALSE(ResultPanel::explanation(state));
    // The explanation box shows the clock as it is, without the stage's one-second floor.
    EXPECT_EQ((RunningExplanation{BenchmarkID::cineTile, 0, 0, 0, std::nullopt}.timeText()), "0.0s / 0.0s");
}

TEST(ResultPanelTest, StatusTextsAndEmptyResultCaptions) {
    EXPECT_EQ(ResultPanel::statusText(TestRunState::idle), "Ready");
    EXPECT_EQ(ResultPanel::statusText(TestRunState::running), "Running");
    EXPECT_EQ(ResultPanel::statusText(TestRunState::done), "Complete");
    EXPECT_EQ(ResultPanel::statusText(TestRunState::skipped), "Unavailable");
    EXPECT_EQ(ResultPanel::statusText(TestRunState::failed), "Failed");
    // A skipped row is yellow whatever the benchmark, while a running one takes the colour of its
    // category.
    EXPECT_EQ(ResultPanel::statusColor(TestRunState::skipped, BenchmarkID::cpuInteger),
              SystemColor::yellow());
    EXPECT_EQ(ResultPanel::statusColor(TestRunState::running, BenchmarkID::cpuInteger),
              paint::categoryColor(BenchmarkCategory::cpu));
    // Without a result the caption says what the benchmark measures, and during a run that it is
    // being measured.
    EXPECT_EQ((EmptyResult{BenchmarkID::ssdRandom, TestRunState::idle}.caption()), "random 4K IO");
    EXPECT_EQ((EmptyResult{BenchmarkID::ssdRandom, TestRunState::running}.caption()), "measuring");
}

TEST(ResultPanelTest, OutcomeShowsScoreBadgesAndButtonAndWithoutOneTheEmptyResult) {
    ResultPanelState state;
    state.id = BenchmarkID::ssdSequential;
    state.row.state = TestRunState::skipped;
    state.row.outcome = BenchmarkOutcome::skipped("No device.");
    // The layout is worked out from a state and a width alone, without a widget. A skipped outcome
    // is still an outcome: it gets the score, one badge and the button below the duration.
    ResultPanelLayout layout = ResultPanel::layout(state, 600);
    EXPECT_TRUE(layout.score);
    EXPECT_EQ(layout.badges.size(), 1u);  // no secondary measurement: one badge
    EXPECT_FALSE(layout.empty);
    EXPECT_GT(layout.button.top(), layout.duration.bottom());

    state.row.outcome->secondary = MeasurementLine{"Read", "2.10", "GB/s"};
    layout = ResultPanel::layout(state, 600);
    ASSERT_EQ(layout.badges.size(), 2u);
    EXPECT_TRUE(layout.badgesSideBySide);
    EXPECT_EQ(layout.badges[0].top(), layout.badges[1].top());
    // The same two badges at a width of 150. Only the arrangement may change, neither badge may be
    // dropped.
    layout = ResultPanel::layout(state, 150);  // too narrow: one above the other
    ASSERT_EQ(layout.badges.size(), 2u);
    EXPECT_FALSE(layout.badgesSideBySide);
    EXPECT_GT(layout.badges[1].top(), layout.badges[0].bottom());
    EXPECT_EQ(ResultPanel::badges(state)[1].tint, paint::withOpacity(Qt::white, 0.8));

    // Clearing the outcome swaps the score and the badges for the empty result; the two forms
    // exclude each other.
    state.row = {TestRunState::idle, std::nullopt};
    layout = ResultPanel::layout(state, 600);
    EXPECT_FALSE(layout.score);
    EXPECT_TRUE(layout.empty);
    EXPECT_TRUE(layout.badges.empty());
}

// --- the two Save Result Card buttons --------------------------------------------------------

struct SaveCase {
    const char* name;
    // Whether the app supplies the action behind the result panel's button.
    bool benchmarkAction;
    // Whether the app supplies the action behind the summary panel's button.
    bool suiteAction;
};

// Both buttons are checked in each row, so an action installed for one can't enable the other
// unnoticed.
class SaveButtons : public DashboardTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveButtons, EnabledExactlyWhenTheirActionIsInstalledAndCallIt) {
    const SaveCase c = GetParam();
    temperatureScript = {{57.0, 44.0}};
    workloads.set(BenchmarkID::cpuCrypto, instant(okOutcome(250)));
    makeStore();
    // The actions count through references to these locals, so the buttons may only be clicked
    // while this test body runs.
    int benchmarkCalls = 0;
    int suiteCalls = 0;
    ResultCardActions actions;
    // An action that is not installed stays empty, and that is what must leave its button
    // disabled.
    if (c.benchmarkAction) {
        actions.saveBenchmark = [&](QWidget* parent, BenchmarkID id, const BenchmarkOutcome& outcome,
                                    const TemperatureSnapshot& temperature) {
            ++benchmarkCalls;
            // The card action gets the top-level window as its parent, and below it the same
            // outcome and temperatures the store holds.
            EXPECT_EQ(parent, dashboard->window());
            EXPECT_EQ(id, BenchmarkID::cpuCrypto);
            EXPECT_EQ(outcome, okOutcome(250));
            EXPECT_EQ(temperature, store->temperatureSnapshot());
        };
    }
    if (c.suiteAction) {
        actions.saveSuite = [&](QWidget*, const RunSummary& summary, const BenchmarkRows& rows,
                                double globalScore) {
            ++suiteCalls;
            // Compared with the store's own summary, rows and total, so the saved card can't
            // differ from what the dashboard shows.
            EXPECT_EQ(summary, *store->runSummary());
            EXPECT_EQ(rows, store->rows());
            EXPECT_DOUBLE_EQ(globalScore, store->totalScore());
        };
    }
    DashboardView& view = makeDashboard({900, 900}, actions);
    SaveResultCardButton* resultButton = view.resultPanel()->saveButton();
    SaveResultCardButton* suiteButton = view.summaryPanel()->saveButton();
    // Visibility and enabling are separate rules: a button shows once there is something to save
    // and is enabled only if an action is installed.
    EXPECT_FALSE(resultButton->isVisible());  // no outcome yet
    EXPECT_FALSE(view.summaryPanel()->isVisible());

    store->setSelectedID(BenchmarkID::cpuCrypto);
    store->runSelected();
    waitForRunEnd();
    QApplication::processEvents();
    ASSERT_TRUE(resultButton->isVisible());
    ASSERT_TRUE(view.summaryPanel()->isVisible());
    EXPECT_EQ(resultButton->isEnabled(), c.benchmarkAction);
    EXPECT_EQ(suiteButton->isEnabled(), c.suiteAction);
    EXPECT_EQ(resultButton->toolTip(), "Save a detailed local PNG result card.");
    EXPECT_EQ(suiteButton->toolTip(), "Save a detailed local PNG result card.");
    EXPECT_EQ(resultButton->text(), "Save Result Card");
    // The real button must lie where the layout puts it, or other parts of the panel would be
    // placed around an empty spot. toRect() rounds the layout's fractions to whole pixels.
    EXPECT_EQ(
        resultButton->geometry(),
        view.resultPanel()->layout(view.resultPanel()->state(), view.resultPanel()->width()).button.toRect());

    // QAbstractButton::click() does nothing on a disabled button, so a missing action leaves its
    // counter at 0. Both are clicked in all four rows.
    resultButton->click();
    suiteButton->click();
    EXPECT_EQ(benchmarkCalls, c.benchmarkAction ? 1 : 0);
    EXPECT_EQ(suiteCalls, c.suiteAction ? 1 : 0);
}

// All four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Table, SaveButtons,
                         ::testing::Values(SaveCase{"none", false, false},
                                           SaveCase{"benchmarkOnly", true, false},
                                           SaveCase{"suiteOnly", false, true}, SaveCase{"both", true, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DashboardTest, SummaryPanelComesWithTheSummaryAndGoesWithTheNextRun) {
    Gate gate;
    makeStore();
    DashboardView& view = makeDashboard({900, 900});
    store->setSelectedID(BenchmarkID::memoryStream);
    store->runSelected();
    waitForRunEnd();
    QApplication::processEvents();
    // The summary frame is optional: it has a value only while there is a summary to show.
    ASSERT_TRUE(view.frames().summary);
    EXPECT_TRUE(view.summaryPanel()->isVisible());
    // The summary pushes the log down and keeps the usual gap of 14 between them.
    EXPECT_EQ(view.frames().log.top(), view.frames().summary->bottom() + 1 + 14);
    EXPECT_TRUE(view.resultPanel()->saveButton()->isVisible());
    EXPECT_FALSE(view.resultPanel()->saveButton()->isEnabled());  // no action installed

    // The second half needs a run that stays unfinished, so the entry is replaced before a new
    // store is built.
    workloads.set(BenchmarkID::memoryStream, gate.workload(okOutcome(5)));
    // From here on `view` refers to a destroyed dashboard; the checks below use `again`.
    dashboard.reset();  // the view goes before the store it observes
    store.reset();
    makeStore();
    DashboardView& again = makeDashboard({900, 900});
    store->setSelectedID(BenchmarkID::memoryStream);
    store->runSelected();
    // Once the workload is inside the gate the run is in progress for certain, and the summary and
    // the button must be absent.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    EXPECT_FALSE(again.summaryPanel()->isVisible());
    EXPECT_FALSE(again.frames().summary);
    EXPECT_FALSE(again.resultPanel()->saveButton()->isVisible());  // the running row has no outcome
    EXPECT_EQ(again.resultPanel()->state().row.state, TestRunState::running);
    // The held workload has to return before the fixture is torn down.
    gate.open();
    waitForRunEnd();
}

TEST(RunSummaryPanelTest, SixCardsInOrderWithTheirTexts) {
    RunSummary summary;
    summary.title = "Full Suite Summary";
    // The counts add up: 12 completed, 1 skipped and 0 failed make the total of 13. They give
    // "12/13" and "1/0" below.
    summary.completed = 12;
    summary.skipped = 1;
    summary.failed = 0;
    summary.total = 13;
    summary.score = 850.25;
    summary.duration = 75;
    const auto cards = RunSummaryPanel::metrics(summary);
    ASSERT_EQ(cards.size(), 6u);
    // Title, value and unit in the order the cards are shown. The peak temperatures are not set in
    // the summary, so both read "Unavailable".
    const std::vector<std::array<QString, 3>> expected{
        {"Total Score", "850.25", "pts"}, {"Completed", "12/13", "tests"}, {"Issues", "1/0", "skip/fail"},
        {"Duration", "1.2m", ""},         {"Peak CPU", "Unavailable", ""}, {"Peak GPU", "Unavailable", ""}};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].title, expected[i][0]);
        EXPECT_EQ(cards[i].value, expected[i][1]);
        EXPECT_EQ(cards[i].unit, expected[i][2]);
    }
    EXPECT_EQ(cards[0].tint, SystemColor::cyan());
    EXPECT_EQ(cards[4].tint, SystemColor::orange());
    // Hours and minutes of the finish time, no seconds.
    QDateTime finished(QDate(2030, 1, 2), QTime(14, 5, 9));
    // The time is built in local time, as 14:05:09. The hour may be written as 14 or 2 depending
    // on the locale, so only the minutes are looked for, and the seconds, "09", must be absent.
    summary.finishedAt = WallTime(std::chrono::milliseconds(finished.toMSecsSinceEpoch()));
    const QString time = RunSummaryPanel::finishedAtText(summary);
    EXPECT_TRUE(time.contains("05")) << time.toStdString();
    EXPECT_FALSE(time.contains("09")) << time.toStdString();
    const auto wide = RunSummaryPanel::layout({summary, {}, 0}, 1000);
    EXPECT_TRUE(wide.cardsSideBySide);
    // The first and last card share a top edge, so the row has not wrapped.
    EXPECT_EQ(wide.cards.front().top(), wide.cards.back().top());
    const auto narrow = RunSummaryPanel::layout({summary, {}, 0}, 400);
    EXPECT_FALSE(narrow.cardsSideBySide);
    // At 400 the cards no longer fit beside each other, and the sixth lies below the fifth.
    EXPECT_GT(narrow.cards[5].top(), narrow.cards[4].bottom());
}

// --- the machine panel ---------------------------------------------------------------------

TEST_F(DashboardTest, MachinePanelListsTheSnapshotRowsInOrder) {
    DashboardView& view = makeDashboard({1000, 800});
    // Read afresh from the same fixture tree the dashboard was built with, so the rows do not
    // depend on the machine that runs the test.
    const auto expected = testing::fixtureMachineRows();
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[1].value, "Intel(R) Core(TM) i7-11700 @ 2.50GHz");
    EXPECT_EQ(view.systemPanel()->rows(), expected);

    // 256 is the panel's width in a window 800 wide: 0.32 x 800.
    const auto layout = SystemPanel::layout(expected, {}, 256);
    ASSERT_EQ(layout.rows.size(), 6u);
    // The height of one line in the font of the values, used to measure how many lines a value
    // takes.
    const double oneLine =
        paint::lineHeight(styledFont(TextStyle::caption, {.design = FontDesign::monospaced}));
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const auto& row = layout.rows[i];
        // The vertical rhythm of a row: 2 between title and value, 12 before the divider and 12
        // after it.
        EXPECT_EQ(row.value.top(), row.title.bottom() + 2);
        // The extra 2 allows for rounding; a third line would exceed it clearly.
        EXPECT_LE(row.value.height(), 2 * oneLine + 2) << i;  // at most two lines
        EXPECT_EQ(row.divider.top(), row.value.bottom() + 12);
        if (i > 0) {
            EXPECT_EQ(row.title.top(), layout.rows[i - 1].divider.bottom() + 12);
        }
    }
    // The panel ends 16 below the last divider, rounded up so that the fraction of a pixel is not
    // cut off.
    EXPECT_EQ(layout.height, std::ceil(layout.rows.back().divider.bottom() + 16));
    // The real panel must have the height it asks for at its width, otherwise rows would be cut or
    // space left over.
    EXPECT_EQ(view.systemPanel()->height(), view.systemPanel()->heightForWidth(view.systemPanel()->width()));
}

// --- the log -------------------------------------------------------------------------------

// How far the last line's bottom is from the bottom of the visible part of the log.
int lastLineGap(const LogPanel& log) {
    // Needs at least one line, since it looks up the last index. With the last line's bottom at
    // 200, the scroll value at 130 and a viewport 70 high the result is 200 - 130 - 70 = 0; a
    // positive result means the line is partly or wholly below the visible part.
    const QScrollArea* area = log.scrollArea();
    const QRectF last = log.lineRect(static_cast<int>(log.lines().size()) - 1);
    return static_cast<int>(std::lround(last.bottom() - area->verticalScrollBar()->value())) -
           area->viewport()->height();
}

TEST_F(DashboardTest, LogScrollsToItsLastLineOnEveryAppend) {
    makeStore();
    DashboardView& view = makeDashboard({900, 800});
    LogPanel& log = *view.logPanel();
    EXPECT_EQ(log.height(), 98);
    EXPECT_EQ(log.lines().size(), 1u);  // "Tallyforge ready" fits: nothing to scroll
    EXPECT_EQ(log.scrollArea()->verticalScrollBar()->value(), 0);

    for (int i = 1; i <= 20; ++i) {
        store->appendLog("line " + std::to_string(i));
        QApplication::processEvents();
        const int count = static_cast<int>(log.lines().size());
        // A number of lines has one gap fewer than lines: 3 lines take 3 heights and 2 spacings.
        const double content = count * LogPanel::lineHeight() + (count - 1) * LogPanel::lineSpacing;
        // While everything still fits there is nothing to scroll and the last line ends above the
        // bottom edge, so the gap is checked only once the content is taller than the viewport.
        if (content > log.scrollArea()->viewport()->height()) {
            EXPECT_EQ(lastLineGap(log), 0) << "after append " << i;
        }
    }
    // One line at the start and 20 appended make 21, but the log keeps 14: the oldest go and the
    // newest stays at the end.
    EXPECT_EQ(log.lines().size(), 14u);
    EXPECT_NE(log.lines().back().find("line 20"), std::string::npos);

    // The log is full, so an append keeps the count; it still brings the last line back.
    log.scrollArea()->verticalScrollBar()->setValue(0);
    store->appendLog("line 21");
    QApplication::processEvents();
    EXPECT_EQ(lastLineGap(log), 0);
    // A gap of 0 with a scroll value of 0 would mean the content just fits; this shows that the
    // log has scrolled back.
    EXPECT_GT(log.scrollArea()->verticalScrollBar()->value(), 0);
}

TEST(LogPanelTest, AnEmptyLogDoesNotScrollAndAHiddenOneScrollsWhenShown) {
    LogPanel log;
    log.resize(600, 98);
    log.setLines({});
    EXPECT_EQ(log.scrollArea()->verticalScrollBar()->value(), 0);
    std::vector<std::string> lines;
    lines.reserve(14);
    for (int i = 0; i < 14; ++i) lines.push_back("[09:03:41] line " + std::to_string(i));
    // Set while the panel is hidden, when its layout may not be final. The scroll to the end has
    // to happen, or happen again, once it is shown.
    log.setLines(lines);
    log.show();
    QApplication::processEvents();
    EXPECT_EQ(lastLineGap(log), 0);
}

// A run that could not be kept names the file it went to; at any width the whole name is in
// the rows the log draws, no row is wider than the log, and the last row shows at the bottom.
class LogWrapTest : public ::testing::TestWithParam<int> {};

// Run at four widths with the same two lines. The first is short; the second holds a path longer
// than a narrow row.
TEST_P(LogWrapTest, ALongLineWrapsSoTheRescuePathIsReadInFull) {
    const std::string path =
        "/var/tmp/tallyforge-history-2027-01-02T03-04-05Z-6F1C2D3E-4B5A-4978-8C9D-0E1F2A3B4C5D.json";
    const std::string line =
        "[03:04:05] History: the run was not added to the history: unable to open "
        "database file (the folder is read-only); its JSON is saved in " +
        path + " (tallyforge-cli history import FILE adds it later)";
    LogPanel log;
    log.resize(GetParam(), 98);
    log.setLines({"[03:04:00] Run finished", line});
    log.show();
    QApplication::processEvents();

    const QFont font = styledFont(TextStyle::caption, {.design = FontDesign::monospaced});
    const QFontMetricsF metrics(font);
    // The rows have to fit the viewport and not the whole panel, which also has padding around the
    // scroll area.
    const int width = log.scrollArea()->viewport()->width();
    QString joined;
    for (const QString& row : log.shownRows()) {
        // Half a pixel is allowed for fractional text widths.
        EXPECT_LE(metrics.horizontalAdvance(row), width + 0.5) << row.toStdString();
        joined += row + QLatin1Char('|');
    }
    // The separators are taken out again, which joins the rows without a break. The path has no
    // spaces and no bars in it, so it is found whole even if it was broken across rows.
    joined.remove(QLatin1Char('|'));
    EXPECT_TRUE(joined.contains(QString::fromStdString(path))) << joined.toStdString() << " width " << width;
    // The first line takes one row, so more than two rows in all means that the long line has
    // wrapped.
    EXPECT_GT(log.shownRows().size(), 2u) << "the line fits in one row at " << GetParam();
    const QRectF last = log.lineRect(1);
    // Index 1 is the long line, and its rectangle spans all its rows: the total less the one row
    // of the first line. Three rows are three line heights and two spacings, since the last row
    // has no spacing after it.
    EXPECT_NEAR(
        last.height(),
        static_cast<double>(log.shownRows().size() - 1) * (LogPanel::lineHeight() + LogPanel::lineSpacing) -
            LogPanel::lineSpacing,
        0.01);
    EXPECT_EQ(lastLineGap(log), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, LogWrapTest, ::testing::Values(320, 600, 900, 1400));

TEST(LogWrapRowsTest, AWordWiderThanTheRowIsBrokenInsideAndNothingIsLost) {
    const QFont font = styledFont(TextStyle::caption, {.design = FontDesign::monospaced});
    // 90 characters without a space, far wider than 120 pixels, so there is no word boundary to
    // break at.
    const QString path = QStringLiteral("/tmp/") + QString(80, QLatin1Char('x')) + QStringLiteral(".json");
    const std::vector<QString> rows = wrappedRows(QStringLiteral("saved in ") + path, font, 120);
    ASSERT_GT(rows.size(), 2u);
    QString joined;
    for (const QString& row : rows) {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(row), 120.5) << row.toStdString();
        joined += row;
    }
    // Spaces are removed before comparing because a break may fall on one; all other characters
    // must be there in their order.
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), QStringLiteral("savedin") + path);
    // An empty text gives one empty row and not none, so an empty log line still takes up its
    // place.
    EXPECT_EQ(wrappedRows(QString(), font, 120), std::vector<QString>{QString()});
    EXPECT_EQ(wrappedRows(QStringLiteral("short"), font, 120), std::vector<QString>{QStringLiteral("short")});
}

// With the last line at the bottom, the top visible line is whole, and as many lines show as
// fit between the heading and the panel's padding.
TEST_F(DashboardTest, TheLogsTopVisibleLineIsWhole) {
    makeStore();
    DashboardView& view = makeDashboard({900, 800});
    LogPanel& log = *view.logPanel();
    for (int i = 1; i <= 20; ++i) store->appendLog("line " + std::to_string(i));
    QApplication::processEvents();
    // The checks below hold only for a log scrolled to its end.
    ASSERT_EQ(lastLineGap(log), 0);
    const QScrollArea* area = log.scrollArea();
    const int value = area->verticalScrollBar()->value();
    // Counts the lines that end at or above the scroll position; the first one left is the top
    // visible line. The loop ends because the last line reaches below that position.
    int first = 0;
    while (log.lineRect(first).bottom() <= value) ++first;
    // The line must start at or below the visible top; half a pixel is allowed because scroll
    // values are whole numbers.
    EXPECT_GE(log.lineRect(first).top(), value - 0.5) << "line " << first << " is cut at the top";
    const double pitch = LogPanel::lineHeight() + LogPanel::lineSpacing;
    const int shown = static_cast<int>(log.lines().size()) - first;
    // The height from the top of the scroll area down to the panel's bottom padding of 14.
    const double room = log.height() - area->geometry().top() - 14;
    // One line more than is shown would need this height, without a spacing after the last, and it
    // must be more than there is room for. Otherwise the scroll area would be smaller than it
    // could be.
    EXPECT_GT((shown + 1) * pitch - LogPanel::lineSpacing, room) << "another whole line would fit";
    // + 1 turns the last row inside the area into its lower edge, which must stay out of the
    // padding.
    EXPECT_LE(area->geometry().bottom() + 1, log.height() - 14);
}

// --- painting: a tolerant look at the stage ---------------------------------------------------

TEST(StagePaintTest, PosterIsEmbeddedAndDimmedAndTheOutlineIsSquare) {
    // Checked first, since the pixel checks below mean nothing if the picture can't be loaded.
    ASSERT_TRUE(BenchmarkPosterView::posterImage().has_value());
    VisualStage stage;
    stage.resize(800, 260);
    stage.setState({BenchmarkID::cpuInteger, false, 0, 0, 0, {}});
    // A new QImage has undefined pixels, so the values read below count only after render() has
    // drawn them.
    QImage image(stage.size(), QImage::Format_ARGB32);
    stage.render(&image);
    // The corner pixel is the outline over the picture: never transparent, and the same as its
    // neighbour along the edge (no rounded corner).
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    // The second pixel is halfway down the left edge. The picture shows through the outline and
    // differs between the two places, hence the wide tolerance of 40.
    EXPECT_NEAR(qGray(image.pixel(0, 0)), qGray(image.pixel(0, 130)), 40);
    // The poster is not the plain stage colour: somewhere left of the caption it is brighter.
    int brightest = 0;
    // Samples every fourth pixel of one row and keeps the brightest, so the check does not depend
    // on a particular detail of the picture.
    for (int x = 20; x < 300; x += 4) brightest = std::max(brightest, qGray(image.pixel(x, 150)));
    EXPECT_GT(brightest, qGray(AppTheme::stage().rgb()) + 20);

    // The live display fills with the stage colour instead (sampled away from any text).
    stage.setState({BenchmarkID::cpuInteger, true, 1, 15, 0.05, {}});
    // Drawn over the same image, so a poster left showing through would be seen at the sampled
    // pixel.
    stage.render(&image);
    const QColor fill = image.pixelColor(400, 255);
    EXPECT_NEAR(fill.red(), AppTheme::stage().red(), 3);
    EXPECT_NEAR(fill.blue(), AppTheme::stage().blue(), 3);
}

// A clock tick or a spinner step repaints a few small places; what it draws there must be what a
// whole repaint draws, whatever pieces it leaves out.
TEST(StagePaintTest, PartialRepaintsDrawWhatAWholeRepaintDraws) {
    // The state is fixed and used for the stage, the layout and the overlay alike, so the regions
    // below lie exactly where the stage draws those parts.
    VisualStage stage;
    stage.resize(820, 260);
    const VisualStageState state{BenchmarkID::cpuInteger, true, 3.4, 15, 0.23, {}};
    stage.setState(state);
    const auto l =
        InlineBenchmarkStageView{state.selectedID, state.elapsed, state.target, state.progress}.layout(
            QSizeF(stage.size()));
    const VisualStage::Overlay o = VisualStage::overlay(state, QSizeF(stage.size()));
    ASSERT_TRUE(o.spinner.has_value());
    // The spinner turns with the wall clock: its own pixels are left out of the comparison.
    const QRect spinner = o.spinner->toAlignedRect().adjusted(-1, -1, 1, 1);
    // The first regions are single items, grown by 2 so that their smoothed edges are inside.
    // Others cut across several items, as a repaint may do when places are joined, to catch an
    // item that is left out though part of it is in the region.
    const struct {
        const char* name = nullptr;
        QRect region;
    } cases[] = {
        {"time chip", l.timeChip.toAlignedRect().adjusted(-2, -2, 2, 2)},
        {"status line", l.status.toAlignedRect().adjusted(-2, -2, 2, 2)},
        {"percent", l.percent.toAlignedRect().adjusted(-2, -2, 2, 2)},
        {"bar", l.bar.toAlignedRect().adjusted(-2, -2, 2, 2)},
        {"spinner and badge", spinner.united(o.badgeLabel.toAlignedRect())},
        {"across title and explanation", QRect(40, 60, 300, 160)},
        {"a strip over everything", QRect(0, 100, 820, 9)},
        {"temperature strip", o.strip.toAlignedRect().adjusted(-3, -3, 3, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No differing pixel is allowed outside the spinner. In the case "spinner and badge" it is
        // therefore the badge that is compared.
        EXPECT_EQ(testing::partialPaintDifferences(stage, c.region, spinner), 0);
    }
}

}  // namespace
}  // namespace tallyforge::ui
