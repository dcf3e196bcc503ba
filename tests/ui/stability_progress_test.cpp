/*
 * Checks what a stability test shows, from the pure texts and plot geometry up to the panel on a
 * running store. Hand-made progress, verdicts and series go through the text, plot and layout
 * functions, where exact strings and positions can be worked out. The watch tests then run
 * scripted workloads on a store: the dashboard's watch follows the run, and its findings reach the
 * panel's state, which is what the tests read. They wait for the run to end and process Qt's
 * events before looking, since the panel is updated through them. The last part lays out a
 * finished state at several widths without painting it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <set>

#include "dashboard_fixture.h"
#include "ui/stability_panel.h"
#include "ui/stability_progress.h"
#include "ui/stability_watch.h"

namespace tallyforge::ui {
namespace {

using tallyforge::testing::okOutcome;

// --- texts ----------------------------------------------------------------------------------

struct ElapsedCase {
    double seconds;
    const char* text;
};
class ElapsedTextTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTextTest, ReadsAsMinutesAndSecondsOrHours) {
    EXPECT_EQ(elapsedText(GetParam().seconds).toStdString(), GetParam().text);
}

// Elapsed time is cut down to whole seconds, so 59.9 is still 0:59. 3725 s is 1 h, 2 min and 5 s,
// and the minutes get two digits once there are hours. A negative, NaN or infinite time reads as
// zero.
INSTANTIATE_TEST_SUITE_P(Seconds, ElapsedTextTest,
                         ::testing::Values(ElapsedCase{0, "0:00"}, ElapsedCase{59.9, "0:59"},
                                           ElapsedCase{61, "1:01"}, ElapsedCase{600, "10:00"},
                                           ElapsedCase{3599, "59:59"}, ElapsedCase{3600, "1:00:00"},
                                           ElapsedCase{3725, "1:02:05"}, ElapsedCase{-5, "0:00"},
                                           ElapsedCase{NAN, "0:00"}, ElapsedCase{INFINITY, "0:00"}));

// A test's progress without a store: `loops` loops of `ids`, each scoring `score`.
StabilityProgress progressAfter(StabilityPlan plan, const std::vector<BenchmarkID>& ids, int loops,
                                double score = 100) {
    // The census is cleared whatever the caller passed, so the progress depends only on the loops
    // fed in below.
    plan.census = nullptr;
    StabilityProgress progress(std::move(plan), ids);
    // Each loop takes 30 s: loop 0 has its passes at 0 and ends at 30, loop 1 at 30 and 60. With
    // several ids the passes of one loop share a time.
    for (int loop = 0; loop < loops; ++loop) {
        for (BenchmarkID id : ids) progress.passReturned(id, loop * 30.0, okOutcome(score));
        progress.loopFinished(loop * 30.0 + 30);
    }
    return progress;
}

// Each case sets either minutes or loops, not both, and gives secondsLeft only with minutes. The
// number of loops run, the phase and the times are independent inputs, so a case need not be a
// test that could be timed that way.
struct StatusCase {
    const char* name;
    std::optional<double> minutes;
    std::optional<int> loops;
    int loopsRun;
    StabilityPhase phase;
    std::optional<double> secondsLeft;
    double elapsed;
    const char* text;
};
class StabilityStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StabilityStatusTest, SaysTheLoopAndTheTimeLeftOrHowItEnded) {
    const StatusCase& c = GetParam();
    const auto progress = progressAfter({.minutes = c.minutes, .loops = c.loops, .census = nullptr},
                                        {BenchmarkID::cpuInteger}, c.loopsRun);
    EXPECT_EQ(stabilityStatusText(progress, c.phase, c.secondsLeft, c.elapsed).toStdString(), c.text);
}

// While running, the text names the loop under way, one more than those finished: 1 run of 5 reads
// "Loop 2 of 5". Once ended it gives the finished loops and the elapsed time, 604 s being 10:04.
// Time left is rounded up but elapsed time is cut, so 12.5 s reads 0:12.
INSTANTIATE_TEST_SUITE_P(
    Plans, StabilityStatusTest,
    ::testing::Values(
        StatusCase{"first", 10, std::nullopt, 0, StabilityPhase::running, 600, 0, "Loop 1 \u00B7 10:00 left"},
        // 7:11.2 left reads 7:12: the last second counts until it has passed.
        StatusCase{"roundsUp", 10, std::nullopt, 2, StabilityPhase::running, 431.2, 168.8,
                   "Loop 3 \u00B7 7:12 left"},
        StatusCase{"timeIsUp", 1, std::nullopt, 1, StabilityPhase::running, 0, 75, "Loop 2 \u00B7 0:00 left"},
        StatusCase{"byLoops", std::nullopt, 5, 1, StabilityPhase::running, std::nullopt, 30, "Loop 2 of 5"},
        StatusCase{"finished", std::nullopt, 5, 5, StabilityPhase::finished, std::nullopt, 604,
                   "5 loops in 10:04"},
        StatusCase{"oneLoop", std::nullopt, 1, 1, StabilityPhase::stopped, std::nullopt, 12.5,
                   "1 loop in 0:12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StabilityFigureLinesTest, HeldPaceGoesAfterTheScoresAndBeforeTheProcess) {
    StabilityVerdict verdict;
    verdict.loops = 3;
    verdict.stabilityPercent = 99;
    verdict.worstScore = 99;
    verdict.bestScore = 100;
    verdict.driftPercentPer10Minutes = -0.5;
    // Default soak figures are enough to bring out the "Process:" line, which the order check
    // below needs.
    verdict.soak = SoakFigures{};
    // The two calls differ only in the pace, so the one extra line must be the pace's, and without
    // a pace no placeholder takes its place.
    const auto with = stabilityFigureLines(BenchmarkID::memoryStream, verdict, 0.93);
    const auto without = stabilityFigureLines(BenchmarkID::memoryStream, verdict, std::nullopt);
    ASSERT_EQ(with.size(), without.size() + 1);
    EXPECT_EQ(with.front().toStdString(), "Memory Stream: Stable");
    const auto pace = std::find(with.begin(), with.end(), QStringLiteral("Held pace 0.93 (latest loop)"));
    ASSERT_NE(pace, with.end());
    EXPECT_TRUE(std::next(pace)->startsWith(QStringLiteral("Process:"))) << std::next(pace)->toStdString();
    const auto drift = std::find_if(with.begin(), with.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Drift"));
    });
    // A missing drift line would leave drift at the end, which is not before pace, so this also
    // checks that the line exists.
    EXPECT_LT(drift, pace);
}

// --- the plot -------------------------------------------------------------------------------

constexpr QSizeF kPlotSize{600, 190};

TEST(StabilityPlotTest, OneBenchmarkPlotsItsScoresOverTheTestsTime) {
    // Loops at 0, 30, 60 and 90 s, the third without a score, so there should be three points and
    // one failure mark.
    const std::vector<StabilitySeries> series{
        {BenchmarkID::cpuFloating, {{0, 1000.0}, {30, 990.0}, {60, std::nullopt}, {90, 1010.0}}}};
    const StabilityPlot plot = stabilityPlot(series, std::nullopt, kPlotSize);
    EXPECT_FALSE(plot.relative);
    EXPECT_TRUE(plot.message.isEmpty());
    ASSERT_EQ(plot.series.size(), 1u);
    const auto& points = plot.series[0].points;
    ASSERT_EQ(points.size(), 3u) << "the failed loop is no point";
    EXPECT_NEAR(points[0].centre.x(), plot.area.left(), 0.5);
    EXPECT_NEAR(points[2].centre.x(), plot.area.right(), 0.5) << "the time axis ends at the last loop";
    // Screen y grows downwards, so the better score has the smaller y.
    EXPECT_LT(points[2].centre.y(), points[0].centre.y()) << "a higher score sits higher";
    EXPECT_GT(points[1].centre.y(), points[0].centre.y());
    for (const auto& point : points) EXPECT_TRUE(plot.area.contains(point.centre));
    ASSERT_EQ(plot.series[0].failures.size(), 1u);
    // The failed loop keeps its place in time: 60 of 90 s is two thirds of the width. It has no
    // score to give it a height, so its mark lies on the bottom edge.
    EXPECT_NEAR(plot.series[0].failures[0].x(), plot.area.left() + plot.area.width() * 60 / 90, 0.5);
    EXPECT_DOUBLE_EQ(plot.series[0].failures[0].y(), plot.area.bottom());
    ASSERT_FALSE(plot.valueTicks.empty());
    // A single benchmark is plotted in its own points, so the labels carry no percent sign.
    EXPECT_FALSE(plot.valueTicks.front().label.endsWith(QLatin1Char('%')));
    ASSERT_FALSE(plot.timeTicks.empty());
    EXPECT_EQ(plot.timeTicks.front().label.toStdString(), "0:00");
}

TEST(StabilityPlotTest, SeveralBenchmarksShareOneAxisInPercentOfTheirBestLoops) {
    // Scores a thousand times apart: on one score axis the smaller would be a flat line at 0.
    const std::vector<StabilitySeries> series{
        {BenchmarkID::cpuInteger, {{0, 6'000'000.0}, {40, 5'700'000.0}}},
        {BenchmarkID::memoryStream, {{20, 22'000.0}, {60, 20'900.0}}}};
    // Each series is scaled by its own best loop: 5,700,000 of 6,000,000 and 20,900 of 22,000 are
    // both 95 %, so the falls come out at the same height.
    const StabilityPlot plot = stabilityPlot(series, std::nullopt, kPlotSize);
    EXPECT_TRUE(plot.relative);
    ASSERT_EQ(plot.series.size(), 2u);
    // Both best loops at 100 %, both 5 % falls at 95 %.
    EXPECT_NEAR(plot.series[0].points[0].centre.y(), plot.series[1].points[0].centre.y(), 0.01);
    EXPECT_NEAR(plot.series[0].points[1].centre.y(), plot.series[1].points[1].centre.y(), 0.01);
    EXPECT_GT(plot.series[0].points[1].centre.y(), plot.series[0].points[0].centre.y());
    // With a shared axis the colour is what tells the lines apart.
    EXPECT_NE(plot.series[0].colour, plot.series[1].colour);
    ASSERT_FALSE(plot.valueTicks.empty());
    for (const auto& tick : plot.valueTicks)
        EXPECT_TRUE(tick.label.endsWith(QLatin1Char('%'))) << tick.label.toStdString();
}

TEST(StabilityPlotTest, ATestByMinutesGrowsIntoItsPlannedTime) {
    const std::vector<StabilitySeries> series{{BenchmarkID::cpuInteger, {{0, 100.0}, {60, 100.0}}}};
    const StabilityPlot plot = stabilityPlot(series, 600, kPlotSize);
    ASSERT_EQ(plot.series[0].points.size(), 2u);
    // The axis covers the planned 600 s from the start, so a loop at 60 s sits a tenth of the way
    // across, not at the right edge as it would in a test without a planned time.
    EXPECT_NEAR(plot.series[0].points[1].centre.x(), plot.area.left() + plot.area.width() / 10, 0.5);
    EXPECT_EQ(plot.timeTicks.back().label.toStdString(), "10:00");
    // A test that ran past its time (the loop under way finishes) stretches the axis to it.
    const std::vector<StabilitySeries> late{{BenchmarkID::cpuInteger, {{0, 100.0}, {700, 100.0}}}};
    // With a loop at 700 s against 600 planned, the axis has to end at 700, or the point would
    // fall outside the plot.
    EXPECT_NEAR(stabilityPlot(late, 600, kPlotSize).series[0].points[1].centre.x(),
                stabilityPlot(late, 600, kPlotSize).area.right(), 0.5);
}

TEST(StabilityPlotTest, EveryBenchmarkOfTheSuiteHasAColourOfItsOwn) {
    std::set<QRgb> colours;
    // Colours are gathered in a set, so two benchmarks with the same one would leave it smaller
    // than the number of benchmarks.
    for (std::size_t i = 0; i < benchmarkCount; ++i) colours.insert(stabilitySeriesColour(i).rgba());
    EXPECT_EQ(colours.size(), benchmarkCount);
}

struct PlotMessageCase {
    const char* name;
    std::vector<StabilitySeries> series;
    const char* message;
};
class StabilityPlotMessageTest : public ::testing::TestWithParam<PlotMessageCase> {};

TEST_P(StabilityPlotMessageTest, SaysWhyThereIsNothingToPlot) {
    const StabilityPlot plot = stabilityPlot(GetParam().series, 600, kPlotSize);
    EXPECT_EQ(plot.message.toStdString(), GetParam().message);
    // The series may still be listed, but without points, and with no scores there is no range to
    // put value ticks on.
    for (const auto& series : plot.series) EXPECT_TRUE(series.points.empty());
    EXPECT_TRUE(plot.valueTicks.empty());
}

// The two cases tell no loops at all from loops that all failed. The second does have entries, so
// an empty series is not the test for having nothing to plot.
INSTANTIATE_TEST_SUITE_P(
    Empty, StabilityPlotMessageTest,
    ::testing::Values(PlotMessageCase{"noLoopYet",
                                      {{BenchmarkID::cpuInteger, {}}},
                                      "The first loop is running: its scores show as it returns."},
                      PlotMessageCase{"everyLoopFailed",
                                      {{BenchmarkID::ssdRandom, {{0, std::nullopt}, {20, std::nullopt}}}},
                                      "No loop has scored."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the watch and the panel on a store -----------------------------------------------------

BenchmarkOutcome computationError(const char* title, int loop) {
    // The outcome is an ordinary failure, so it is this text that lets the verdict tell a wrong
    // result from other failures. A change in its wording has to match what the verdict looks for.
    return BenchmarkOutcome::failed(std::string(title) + ": computation error on processor 7 in loop " +
                                    std::to_string(loop) + ": the result differs from the known answer");
}

// Plans with a single limit, either loops or minutes, and no census, for tests on the dashboard's
// own store and views.
class StabilityWatchTest : public testing::DashboardTest {
protected:
    StabilityPlan loops(int count) { return {.minutes = std::nullopt, .loops = count, .census = nullptr}; }
    StabilityPlan minutes(double count) {
        return {.minutes = count, .loops = std::nullopt, .census = nullptr};
    }
};

TEST_F(StabilityWatchTest, AShortTestShowsItsLoopsPlotPointsAndVerdict) {
    workloads.set(BenchmarkID::cpuInteger, instant(okOutcome(1000)));
    workloads.set(BenchmarkID::memoryStream, instant(okOutcome(20000)));
    makeStore();
    DashboardView& view = makeDashboard({1000, 900});
    EXPECT_TRUE(view.stabilityPanel()->isHidden()) << "no test, no panel";

    store->runStability({BenchmarkID::cpuInteger, BenchmarkID::memoryStream}, loops(2));
    waitForRunEnd();
    QApplication::processEvents();

    const StabilityPanelState& state = view.stabilityPanel()->state();
    EXPECT_EQ(state.phase, StabilityPhase::finished);
    // The instant workloads take less than a second on the run's clock, hence 0:00.
    EXPECT_EQ(state.status.toStdString(), "2 loops in 0:00");
    ASSERT_EQ(state.series.size(), 2u);
    EXPECT_EQ(state.series[0].id, BenchmarkID::cpuInteger);
    EXPECT_EQ(state.series[0].loops.size(), 2u);
    EXPECT_EQ(state.series[1].loops.size(), 2u);
    ASSERT_TRUE(state.word);
    EXPECT_EQ(*state.word, StabilityWord::stable);
    EXPECT_EQ(state.testLine.toStdString(), "Stability Test: Stable after 2 loops");
    ASSERT_EQ(state.figures.size(), 2u);
    EXPECT_EQ(state.figures[0].front().toStdString(), "CPU Single-Core: Stable");
    EXPECT_EQ(state.figures[1].front().toStdString(), "Memory Stream: Stable");
    EXPECT_FALSE(view.stabilityPanel()->isHidden());
    // The panel has a frame only while there is a test to show. Its place is between the stage and
    // the result, and the frame's height must be the panel's own for that width, or its content
    // would be cut or leave a gap.
    ASSERT_TRUE(view.frames().stability);
    EXPECT_GT(view.frames().stability->top(), view.frames().stage.bottom());
    EXPECT_LT(view.frames().stability->bottom(), view.frames().result.top())
        << "the panel pushes the rest down";
    EXPECT_EQ(view.frames().stability->height(),
              view.stabilityPanel()->heightForWidth(view.frames().stability->width()));
    // The description strings together the status, the verdict line and the first line of each
    // benchmark's figures, leaving out the finer figures.
    EXPECT_EQ(view.stabilityPanel()->accessibleDescription().toStdString(),
              "2 loops in 0:00. Stability Test: Stable after 2 loops. CPU Single-Core: Stable. Memory "
              "Stream: Stable");

    // The next standard run is no test: the panel goes.
    store->runSelected();
    // The watch sees that this run is not a stability test and drops the last one, so both the
    // panel and its frame must be gone.
    waitForRunEnd();
    QApplication::processEvents();
    EXPECT_TRUE(view.stabilityPanel()->isHidden());
    EXPECT_FALSE(view.frames().stability);
}

TEST_F(StabilityWatchTest, WhileItRunsThePanelShowsTheLoopAndTheTimeLeft) {
    // Keeps the first loop from returning, so the panel can be looked at in the middle of it while
    // the test moves the time on by hand.
    tallyforge::testing::Gate gate;
    workloads.set(BenchmarkID::cpuFloating, gate.workload(okOutcome(500)));
    makeStore();
    DashboardView& view = makeDashboard({1000, 900});
    store->runStability({BenchmarkID::cpuFloating}, minutes(1));
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() == 1; }));
    // 60 - 20.1 leaves 39.9 s, which rounds up to 0:40. If the last tick came at 20.0 s the text
    // is the same, and the 0.3 s tolerance below covers a quarter-second tick.
    loop.advanceSeconds(20.1);  // the run clock ticks every quarter second
    QApplication::processEvents();
    const StabilityPanelState& state = view.stabilityPanel()->state();
    EXPECT_EQ(state.phase, StabilityPhase::running);
    EXPECT_EQ(state.status.toStdString(), "Loop 1 \u00B7 0:40 left");
    EXPECT_FALSE(state.word) << "no verdict before the end";
    ASSERT_TRUE(state.plannedSeconds);
    EXPECT_DOUBLE_EQ(*state.plannedSeconds, 60);
    ASSERT_TRUE(view.stabilityWatch().secondsLeft());
    EXPECT_NEAR(*view.stabilityWatch().secondsLeft(), 39.9, 0.3);
    // The gate is opened so that the workload can return, and the store is stopped because a test
    // by minutes would otherwise begin another loop.
    gate.open();
    store->stop();
    waitForRunEnd();
}

TEST_F(StabilityWatchTest, AComputationErrorEndsTheTestWithItsVerdict) {
    int calls = 0;
    // The first loop scores and the second reports a wrong result. The plan has five loops, so a
    // count of two shows that the error ended the test.
    workloads.set(BenchmarkID::cpuFloating, [&calls](std::stop_token) {
        ++calls;
        return calls == 2 ? computationError("CPU Multi-Core", 2) : okOutcome(700);
    });
    makeStore();
    DashboardView& view = makeDashboard({1000, 900});
    store->runStability({BenchmarkID::cpuFloating}, loops(5));
    waitForRunEnd();
    QApplication::processEvents();
    const StabilityPanelState& state = view.stabilityPanel()->state();
    EXPECT_EQ(calls, 2) << "the test went on after a wrong result";
    ASSERT_TRUE(state.word);
    EXPECT_EQ(*state.word, StabilityWord::computationError);
    EXPECT_EQ(state.testLine.toStdString(), "Stability Test: Unstable: computation error after 2 loops");
    ASSERT_EQ(state.series.size(), 1u);
    // The failed loop stays in the series as an entry without a score, which is what puts a
    // failure mark on the plot.
    ASSERT_EQ(state.series[0].loops.size(), 2u);
    EXPECT_FALSE(state.series[0].loops[1].score) << "a failed loop is no score";
    const auto& figures = state.figures.at(0);
    EXPECT_EQ(figures.front().toStdString(), "CPU Multi-Core: Unstable: computation error");
    // The failure's own text ends the figures, with the number of the loop in front of it.
    EXPECT_EQ(figures.back().toStdString(),
              "First failure, loop 2: CPU Multi-Core: computation error on processor 7 in loop 2: the result "
              "differs from the known answer");
}

TEST_F(StabilityWatchTest, AStoppedTestIsJudgedOnItsLoopsAndSaysItWasNotKept) {
    tallyforge::testing::Gate gate;
    int calls = 0;
    // The first loop returns at once and the second waits at the gate, so the stop below always
    // falls inside the second loop.
    workloads.set(BenchmarkID::memoryStream, [&](std::stop_token stop) {
        return ++calls == 1 ? okOutcome(300) : gate.workload(okOutcome(300))(std::move(stop));
    });
    makeStore();
    DashboardView& view = makeDashboard({1000, 900});
    store->runStability({BenchmarkID::memoryStream}, loops(3));
    // The gate is never opened in this test. The waiting workload has to leave through the stop
    // token it was handed, or waitForRunEnd could not succeed.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() == 1; }));
    store->stop();
    waitForRunEnd();
    QApplication::processEvents();
    const StabilityPanelState& state = view.stabilityPanel()->state();
    EXPECT_EQ(state.phase, StabilityPhase::stopped);
    // Only the finished loop counts; the one that was cut short neither adds to the number nor
    // makes the test unstable.
    EXPECT_EQ(state.testLine.toStdString(), "Stability Test: Stable after 1 loop (stopped, so not kept)");
    EXPECT_FALSE(view.stabilityPanel()->isHidden());
}

// The conditions recorder keeps each benchmark's latest record only; the verdict's throttle
// counts are every loop's. Without a recorder there are none (absent, never 0).
TEST_F(StabilityWatchTest, ConditionsHaveThePeaksOfTheSummaryOnceTheTestEnds) {
    temperatureScript = {{61.0, 48.0}, {72.5, 50.0}};
    makeStore();
    // Made before the test starts, so it can follow the run from the first loop, and needs no
    // dashboard.
    StabilityWatch watch(*store);
    store->runStability({BenchmarkID::cpuInteger}, loops(2));
    EXPECT_FALSE(watch.conditions().peakCPUCelsius) << "no peak before the end";
    waitForRunEnd();
    const StabilityConditions conditions = watch.conditions();
    ASSERT_TRUE(store->runSummary());
    // Compared with the run's summary and not with fixed numbers, so the two places that show the
    // peaks must agree, however many of the scripted readings were taken.
    EXPECT_EQ(conditions.peakCPUCelsius, store->runSummary()->peakCPU);
    EXPECT_EQ(conditions.peakGPUCelsius, store->runSummary()->peakGPU);
    EXPECT_FALSE(conditions.coreThrottleEvents);
    EXPECT_FALSE(conditions.packageThrottleEvents);
    ASSERT_EQ(watch.verdicts().size(), 1u);
    EXPECT_EQ(watch.verdicts()[0].conditions.peakCPUCelsius, conditions.peakCPUCelsius);
}

// --- the panel's geometry -------------------------------------------------------------------

StabilityPanelState judgedState(std::size_t benchmarks) {
    // Stands in for a finished test of the first few benchmarks, so the layout can be tried with
    // any number up to the whole suite. Series, figures and words are filled together and stay in
    // the same order, one entry in each per benchmark.
    StabilityPanelState state;
    state.phase = StabilityPhase::finished;
    state.status = QStringLiteral("3 loops in 1:30");
    state.word = StabilityWord::stable;
    state.testLine = QStringLiteral("Stability Test: Stable after 3 loops");
    for (std::size_t i = 0; i < benchmarks; ++i) {
        const BenchmarkID id = allBenchmarkIDs[i];
        state.series.push_back({id, {{0, 100.0}, {30, 99.0}, {60, 100.0}}});
        // fromUtf8 is given a bare pointer and reads up to the null, so a title has to end in one.
        state.figures.push_back({QString::fromUtf8(title(id).data()) + QStringLiteral(": Stable"),
                                 QStringLiteral("Stability 99.0% (worst 99, best 100 pts over 3 loops)")});
        state.words.push_back(StabilityWord::stable);
    }
    return state;
}

struct PanelWidthCase {
    double width;
    std::size_t benchmarks;
    int columns;
};
class StabilityPanelLayoutTest : public ::testing::TestWithParam<PanelWidthCase> {};

TEST_P(StabilityPanelLayoutTest, FiguresFlowInColumnsThatFitTheWidthAndNothingOverlaps) {
    const auto& c = GetParam();
    const StabilityPanelState state = judgedState(c.benchmarks);
    // The layout is worked out from the state and a width alone, so no widget has to be shown.
    const StabilityPanelLayout layout = StabilityPanel::layout(state, c.width);
    ASSERT_EQ(layout.figures.size(), c.benchmarks);
    ASSERT_EQ(layout.legend.size(), c.benchmarks);
    ASSERT_TRUE(layout.testLine);
    // The number of distinct left edges is the number of columns. This needs the figures of one
    // column to share exactly the same left edge, as the set compares doubles without a tolerance.
    std::set<double> lefts;
    for (const QRectF& figure : layout.figures) {
        lefts.insert(figure.left());
        EXPECT_GE(figure.top(), layout.testLine->bottom());
        // Figures and legend items have to end at least 13 short of the right edge.
        EXPECT_LE(figure.right(), c.width - 13);
        EXPECT_LE(figure.bottom(), layout.height);
    }
    EXPECT_EQ(static_cast<int>(lefts.size()), c.columns);
    // Compares each pair once, which also catches an overlap between figures of different columns.
    for (std::size_t i = 0; i < layout.figures.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.figures.size(); ++j)
            EXPECT_FALSE(layout.figures[i].intersects(layout.figures[j])) << i << " and " << j;
    }
    for (const QRectF& item : layout.legend) {
        EXPECT_LE(item.right(), c.width - 13) << "a legend item runs out of the panel";
        EXPECT_LE(item.bottom(), layout.plot.top());
    }
    EXPECT_GE(layout.testLine->top(), layout.plot.bottom());
    // The status shares the top row with the heading, so in a narrow panel it must not run into
    // it.
    EXPECT_GE(layout.status.left(), layout.heading.right()) << "the status overlaps the heading";
}

// Thirteen benchmarks take one column at 560 and two at 900. A single one stays in one column even
// at 900, and 300 tries a width where the legend and the status have little room.
INSTANTIATE_TEST_SUITE_P(Widths, StabilityPanelLayoutTest,
                         ::testing::Values(PanelWidthCase{560, 13, 1}, PanelWidthCase{900, 13, 2},
                                           PanelWidthCase{900, 1, 1}, PanelWidthCase{300, 3, 1}));

TEST(StabilityPanelLayoutTest, WhileRunningThereIsNoVerdictBlock) {
    // Starts from a finished state and takes out the verdict and its figures, so the two layouts
    // compared below have the same plot and legend.
    StabilityPanelState state = judgedState(2);
    state.phase = StabilityPhase::running;
    state.word.reset();
    state.figures.clear();
    const StabilityPanelLayout layout = StabilityPanel::layout(state, 800);
    EXPECT_FALSE(layout.testLine);
    EXPECT_TRUE(layout.figures.empty());
    // With no verdict block the panel ends 14 below the plot, rounded up to a whole pixel.
    EXPECT_NEAR(layout.height, std::ceil(layout.plot.bottom() + 14), 0.01);
    EXPECT_LT(layout.height, StabilityPanel::layout(judgedState(2), 800).height);
}

}  // namespace
}  // namespace tallyforge::ui
