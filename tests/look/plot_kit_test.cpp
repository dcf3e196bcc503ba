// The plot kit's geometry as numbers: maps both ways, padded ranges, ticks and their labels (the
// time labels carrying dates across midnight), placed series, and the point a pointer or a key
// chooses.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <limits>

#include "look/plot_kit.h"

namespace tallyforge::look::plot {
namespace {

// The labels as one line, so a failure prints them readably.
std::string labels(const std::vector<Tick>& ticks) {
    QStringList texts;
    for (const Tick& tick : ticks) texts << tick.label;
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// Joins the wanted texts the same way as the ticks, so one string comparison covers their count,
// order and wording.
std::string labels(const QStringList& texts) {
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(AxisMapTest, MapsValuesToPixelsAndBackAndPutsANarrowRangeInTheMiddle) {
    const QRectF area(64, 14, 800, 200);
    const AxisMap x = AxisMap::horizontal(100, 500, area);
    const AxisMap y = AxisMap::vertical(0, 50, area);
    EXPECT_DOUBLE_EQ(x.toPixel(100), 64);
    EXPECT_DOUBLE_EQ(x.toPixel(500), 864);
    // 200 lies a quarter of the way from 100 to 500, so 64 + 800 / 4 = 264.
    EXPECT_DOUBLE_EQ(x.toPixel(200), 264);
    EXPECT_DOUBLE_EQ(y.toPixel(0), 214);  // the lowest value at the bottom
    EXPECT_DOUBLE_EQ(y.toPixel(50), 14);
    for (const double value : {100.0, 123.5, 480.0}) EXPECT_NEAR(x.toValue(x.toPixel(value)), value, 1e-9);
    for (const double value : {0.0, 12.5, 50.0}) EXPECT_NEAR(y.toValue(y.toPixel(value)), value, 1e-9);

    // A range of no width has no scale to divide by: its value goes to the middle, 64 + 400 = 464,
    // and every pixel maps back to that one value.
    const AxisMap moment = AxisMap::horizontal(7, 7, area);
    EXPECT_DOUBLE_EQ(moment.toPixel(7), area.center().x());
    EXPECT_DOUBLE_EQ(moment.toValue(300), 7);
}

TEST(PlotAreaTest, KeepsTheMarginsAndNeverGoesNegative) {
    const Margins margins{.left = 64, .right = 18, .top = 14, .bottom = 30};
    // 600 - 64 - 18 = 518 wide and 300 - 14 - 30 = 256 high.
    EXPECT_EQ(plotArea({600, 300}, margins), QRectF(64, 14, 518, 256));
    // The side margins need 82 of the 60 pixels, which would leave -22; the size stops at zero
    // while the corner stays at the margins.
    EXPECT_EQ(plotArea({60, 30}, margins), QRectF(64, 14, 0, 0));
}

TEST(PaddedRangeTest, RoomAroundABandForAFlatSeriesAndZeroAsTheFloor) {
    struct Case {
        double low = 0, high = 0;
        bool floorAtZero = true;
        double lowest = 0, highest = 0;
    };
    // A range with width gets 8 % of it on each side: 100..200 grows by 8 to 92..208, and 10..20
    // by 0.8. For -5, 5 % is only 0.25, so the least padding of 1 applies and gives -6..-4. For
    // 0.2 the low end would be -0.8 and is cut to 0.
    const Case cases[] = {
        {100, 200, true, 92, 208},  {42, 42, true, 39.9, 44.1},  // 5 % of the value each way
        {0.2, 0.2, true, 0, 1.2},                                // at least 1 each way, never below zero
        {0, 0, true, 0, 1},                                      // no width even then: one unit
        {10, 20, false, 9.2, 20.8}, {-5, -5, false, -6, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        const ValueRange range = paddedRange(c.low, c.high, c.floorAtZero);
        EXPECT_NEAR(range.lowest, c.lowest, 1e-9);
        EXPECT_NEAR(range.highest, c.highest, 1e-9);
    }
}

TEST(ValueTicksTest, WholeStepsInsideTheRangeBottomToTopLabelledForTheStep) {
    struct Case {
        double lowest = 0, highest = 0;
        int count = 0;
        QStringList want;
    };
    // The count is a target, not a promise: 92..208 asked for 4 gives three ticks at steps of 50,
    // and 0..1 asked for 5 gives six. The ends of the range get a tick only when a whole step
    // falls on them. Zero is a bare "0", while other labels keep the decimals of the step, hence
    // "1.0".
    const Case cases[] = {
        {92, 208, 4, {"100", "150", "200"}},
        {0, 1, 5, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 12.9e6, 7, {"0", "2M", "4M", "6M", "8M", "10M", "12M"}},
        {0.001, 0.0042, 4, {"0.001", "0.002", "0.003", "0.004"}},
    };
    const QRectF area(0, 0, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        const AxisMap y = AxisMap::vertical(c.lowest, c.highest, area);
        const std::vector<Tick> ticks = valueTicks(y, c.count);
        EXPECT_EQ(labels(ticks), labels(c.want));
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].position, area.top() - 1e-9);
            EXPECT_LE(ticks[i].position, area.bottom() + 1e-9);
            // Ticks run from the lowest value up, and pixels count downwards, so each position is
            // above the one before.
            if (i > 0) {
                EXPECT_LT(ticks[i].position, ticks[i - 1].position);
            }
        }
    }
    // A unit of the caller's own: a timeline's seconds.
    const auto seconds = [](double value, double) { return QString::number(value) + QStringLiteral(" s"); };
    EXPECT_EQ(labels(valueTicks(AxisMap::horizontal(0, 15, area), 3, seconds)), "0 s | 5 s | 10 s | 15 s");
    // A range of no width gets no value ticks at all, unlike timeTicks and secondsTicks, which
    // give one in the middle.
    EXPECT_TRUE(valueTicks(AxisMap::vertical(3, 3, area), 4).empty());
}

// 2025-12-19 08:00:00 UTC.
constexpr double kMorning = 1766131200;
// In seconds, like kMorning. As that is 08:00, adding 14 hours gives 22:00 and adding 16 gives
// midnight, which the cases below rely on.
constexpr double kHour = 3600;
constexpr double kDay = 86400;

TEST(TimeTicksTest, LabelsAsPreciseAsTheSpanWithDatesWhenItCrossesADay) {
    struct Case {
        const char* name = "";
        double first = 0, last = 0;
        int count = 0;
        QStringList want;
    };
    // Here the count is the number of equal parts, so 4 parts give five labels, and 300 s in 2
    // parts puts the middle one at 08:02:30. Once the range crosses midnight, every label carries
    // the date, also those before it. Two seconds in 10 parts would repeat each text at steps of
    // 0.2 s, so only the three different ones remain.
    const Case cases[] = {
        {"hours of one day",
         kMorning,
         kMorning + 4 * kHour,
         4,
         {"08:00", "09:00", "10:00", "11:00", "12:00"}},
        {"the evening into the night",
         kMorning + 14 * kHour,
         kMorning + 18 * kHour,
         4,
         {"Dec 19 22:00", "Dec 19 23:00", "Dec 20 00:00", "Dec 20 01:00", "Dec 20 02:00"}},
        {"minutes across midnight",
         kMorning + 16 * kHour - 120,
         kMorning + 16 * kHour + 120,
         2,
         {"Dec 19 23:58:00", "Dec 20 00:00:00", "Dec 20 00:02:00"}},
        {"seconds of one day", kMorning, kMorning + 300, 2, {"08:00:00", "08:02:30", "08:05:00"}},
        {"one label per distinct text", kMorning, kMorning + 2, 10, {"08:00:00", "08:00:01", "08:00:02"}},
        {"days", kMorning, kMorning + 10 * kDay, 2, {"Dec 19", "Dec 24", "Dec 29"}},
        {"years", kMorning, kMorning + 730 * kDay, 2, {"Dec 2025", "Dec 2026", "Dec 2027"}},
        {"one moment", kMorning, kMorning, 4, {"08:00:00"}},
    };
    const QRectF area(64, 14, 800, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisMap x = AxisMap::horizontal(c.first, c.last, area);
        const std::vector<Tick> ticks = timeTicks(x, c.count);
        EXPECT_EQ(labels(ticks), labels(c.want));
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GT(ticks[i].position, ticks[i - 1].position);
        }
        if (c.first == c.last) {
            ASSERT_EQ(ticks.size(), 1u);
            EXPECT_DOUBLE_EQ(ticks[0].position, area.center().x());
        } else {
            // Time ticks sit on both ends of the range, whereas value ticks sit on round values
            // that may miss the ends.
            EXPECT_DOUBLE_EQ(ticks.front().position, area.left());
            EXPECT_DOUBLE_EQ(ticks.back().position, area.right());
        }
    }
}

// What counts is the calendar date, not the length: 15 hours inside one day do not cross, a single
// second over midnight does.
TEST(TimeTicksTest, ADayIsCrossedOnlyWhenTheDatesDiffer) {
    EXPECT_FALSE(crossesDay(kMorning, kMorning + 15 * kHour));                // until 23:00
    EXPECT_TRUE(crossesDay(kMorning + 15 * kHour, kMorning + 16 * kHour));    // 23:00 to 00:00
    EXPECT_TRUE(crossesDay(kMorning - 8 * kHour - 1, kMorning - 8 * kHour));  // one second over midnight
}

TEST(SeriesTest, PlacesPointsWithTheirSpreadsAndFindsTheOneChosen) {
    const QRectF area(0, 0, 400, 100);
    // Each point is its place along x, its value, then the low and high ends of its spread. With
    // 0..20 on 100 pixels a unit is 5 pixels, so value 10 lands at 50, its high end 15 at 25 and
    // its low end 5 at 75.
    const std::vector<SeriesPoint> series = {{0, 10, 5, 15}, {50, 20, 20, 20}, {100, 0, 0, 0}};
    const auto placed =
        placeSeries(series, AxisMap::horizontal(0, 100, area), AxisMap::vertical(0, 20, area));
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].centre, QPointF(0, 50));
    EXPECT_DOUBLE_EQ(placed[0].top, 25);  // the high end above the point
    EXPECT_DOUBLE_EQ(placed[0].bottom, 75);
    EXPECT_EQ(placed[1].centre, QPointF(200, 0));
    EXPECT_DOUBLE_EQ(placed[1].top, placed[1].bottom);
    EXPECT_EQ(placed[2].centre, QPointF(400, 100));

    // The pointer is 3 pixels right of and 4 below the point at (200, 0), a distance of 5, within
    // the reach of 8.
    EXPECT_EQ(nearestPoint(placed, {203, 4}, 8), 1u);
    EXPECT_EQ(nearestPoint(placed, {220, 0}, 8), std::nullopt);  // out of reach
    EXPECT_EQ(nearestPoint({}, {0, 0}, 8), std::nullopt);
    // Only x counts here, and there is no reach: 90 is nearer to 0 than to 200, 110 the other way
    // round, and 1000 still finds the last point.
    EXPECT_EQ(nearestInX(placed, 90), 0u);
    EXPECT_EQ(nearestInX(placed, 110), 1u);
    EXPECT_EQ(nearestInX(placed, 1000), 2u);
    EXPECT_EQ(nearestInX({}, 10), std::nullopt);
}

TEST(SteppedTest, KeysMoveOnePointAtATimeAndHoldAtTheEnds) {
    struct Case {
        std::optional<std::size_t> current;
        std::size_t count = 0;
        Step step = Step::next;
        std::optional<std::size_t> want;
    };
    // The ends hold rather than wrap round. With nothing chosen, both next and previous start at
    // the last point. A stale index such as 9 of 5 must give 4, since one step back from it, 8,
    // would still be outside the series.
    const Case cases[] = {
        {std::nullopt, 5, Step::previous, 4},  // nothing chosen: the newest first
        {std::nullopt, 5, Step::next, 4},
        {std::nullopt, 5, Step::first, 0},
        {2, 5, Step::previous, 1},
        {2, 5, Step::next, 3},
        {0, 5, Step::previous, 0},
        {4, 5, Step::next, 4},
        {1, 5, Step::last, 4},
        {9, 5, Step::previous, 4},  // a choice left from a longer series
        {std::nullopt, 0, Step::next, std::nullopt},
        {0, 1, Step::next, 0},
    };
    for (const Case& c : cases) {
        // -1 stands for no choice in the trace.
        SCOPED_TRACE(testing::Message() << (c.current ? static_cast<int>(*c.current) : -1) << " of "
                                        << c.count << " step " << static_cast<int>(c.step));
        EXPECT_EQ(stepped(c.current, c.count, c.step), c.want);
    }
}

TEST(SecondsTicksTest, WholeStepsFromTheStartLabelledInSeconds) {
    const QRectF area(64, 0, 900, 100);
    struct Case {
        double first = 0, last = 0;
        int count = 0;
        std::string want;
    };
    // The count guides the step, and the last tick is the last whole step inside the range:
    // 0..15.02 asked for 12 steps by 2 s and ends at 14, as 16 would lie outside. In 0..1.3 the
    // step is 0.5, so 1.5 is left out.
    const Case cases[] = {
        {0, 15, 6, "0 s | 5 s | 10 s | 15 s"},
        {0, 15.02, 12, "0 s | 2 s | 4 s | 6 s | 8 s | 10 s | 12 s | 14 s"},
        {0, 1.3, 4, "0 s | 0.5 s | 1.0 s"},  // a pass stopped early
        {0.25, 0.75, 2, "0.5 s"},            // inside the range only
        {3, 3, 5, "3 s"},                    // one sample: one tick, in the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        const AxisMap map = AxisMap::horizontal(c.first, c.last, area);
        const std::vector<Tick> ticks = secondsTicks(map, c.count);
        EXPECT_EQ(labels(ticks), c.want);
        for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i].position, ticks[i - 1].position);
        for (const Tick& tick : ticks) {
            // The small allowance is for rounding when a tick falls exactly on an edge.
            EXPECT_GE(tick.position, area.left() - 1e-9);
            EXPECT_LE(tick.position, area.right() + 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(secondsTicks(AxisMap::horizontal(3, 3, area), 5).front().position, area.center().x());
}

TEST(StackedLanesTest, LanesShareTheHeightByWeightWithGapsBetween) {
    const QRectF area(64, 10, 500, 330);
    const std::vector<QRectF> lanes = stackedLanes(area, {2, 1, 1}, 10);
    ASSERT_EQ(lanes.size(), 3U);
    EXPECT_DOUBLE_EQ(lanes[0].top(), 10);
    EXPECT_DOUBLE_EQ(lanes[0].height(), 155);  // (330 - 2 gaps) x 2/4
    EXPECT_DOUBLE_EQ(lanes[1].height(), 77.5);
    // The first lane ends at 165, so the second runs from 175 to 252.5 and the third from 262.5 to
    // 340, which is the bottom of the area.
    EXPECT_DOUBLE_EQ(lanes[1].top(), lanes[0].bottom() + 10);
    EXPECT_DOUBLE_EQ(lanes[2].top(), lanes[1].bottom() + 10);
    EXPECT_DOUBLE_EQ(lanes[2].bottom(), area.bottom());
    for (const QRectF& lane : lanes) {
        EXPECT_DOUBLE_EQ(lane.left(), area.left());
        EXPECT_DOUBLE_EQ(lane.width(), area.width());
    }
    // No weights means no lanes, and no total weight to divide by.
    EXPECT_TRUE(stackedLanes(area, {}, 10).empty());
    // No room for the gaps: lanes of no height, never negative.
    for (const QRectF& lane : stackedLanes(QRectF(0, 0, 100, 12), {1, 1, 1, 1}, 10))
        EXPECT_GE(lane.height(), 0);
}

TEST(StepForKeyTest, ArrowsHomeAndEndStepAndEveryOtherKeyGoesOn) {
    struct Case {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        std::optional<Step> want;
    };
    // The keypad flag is ignored, because Qt sets it for the keypad's arrows, but Shift or Control
    // turns a stepping key into one that is not handled. An empty result means the key makes no
    // step.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, Step::previous},   {Qt::Key_Right, Qt::NoModifier, Step::next},
        {Qt::Key_Home, Qt::NoModifier, Step::first},      {Qt::Key_End, Qt::NoModifier, Step::last},
        {Qt::Key_Right, Qt::KeypadModifier, Step::next},  // the keypad's arrows
        {Qt::Key_Right, Qt::ShiftModifier, std::nullopt}, {Qt::Key_Left, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},   {Qt::Key_W, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Up, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        // Hexadecimal, because Qt's codes for arrows and other special keys are defined that way
        // and are hard to recognise in decimal.
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << c.modifiers.toInt());
        EXPECT_EQ(stepForKey(c.key, c.modifiers), c.want);
    }
}

}  // namespace
}  // namespace tallyforge::look::plot
