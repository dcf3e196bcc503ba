// The trend's points and marks from a history's listing, and where they go in a plot: every mark
// inside the axes, time left to right, a higher score higher up, a spread around its point.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "app/history_plot.h"

namespace tallyforge::app {
namespace {

// Builds small trends by hand, has plotGeometry lay them out in a given size, and checks the area,
// the placed points and the ticks that come back. The parameterised test walks a table of trends
// that each carry their expected horizontal places and marks, while the vertical places are
// checked only by their order and bounds. Two further tests look at the labels of the score axis
// and at pointAt, which takes a finished geometry and a position and gives the index of a point or
// nothing.
TrendPoint point(std::int64_t id, double time, double score, double low, double high, bool changed = false) {
    TrendPoint p;
    p.runID = id;
    p.time = time;
    p.score = score;
    p.low = low;
    p.high = high;
    if (changed) p.changes = {"governor: performance -> powersave"};
    return p;
}

// xFractions and marked run parallel to points: the test indexes all three with one counter and
// checks only the geometry's own sizes, so a new case must give one entry per point in both.
struct GeometryCase {
    const char* name;
    std::vector<TrendPoint> points;
    QSizeF size;
    std::vector<double> xFractions;  // of the area's width, per point
    std::vector<bool> marked;
};

class PlotGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PlotGeometryTest, PointsBarsAndTicksLieWhereTheyBelong) {
    const GeometryCase& c = GetParam();
    const PlotGeometry g = plotGeometry(c.points, c.size);
    EXPECT_DOUBLE_EQ(g.area.left(), kPlotLeftMargin);
    EXPECT_DOUBLE_EQ(g.area.top(), kPlotTopMargin);
    // A window narrower than its two margins must give an area of width zero, not a negative one.
    EXPECT_DOUBLE_EQ(g.area.width(), std::max(0.0, c.size.width() - kPlotLeftMargin - kPlotRightMargin));
    EXPECT_DOUBLE_EQ(g.area.height(), std::max(0.0, c.size.height() - kPlotTopMargin - kPlotBottomMargin));
    // Asserted, not just expected, because the loop below indexes these lists by the case's
    // points.
    ASSERT_EQ(g.points.size(), c.points.size());
    ASSERT_EQ(g.marked.size(), c.points.size());
    // The first and last points lie exactly on the edges, where rounding could push them out. The
    // slack also gives an empty area some size, as QRectF::contains finds nothing in a rectangle
    // without any.
    const QRectF inside = g.area.adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        SCOPED_TRACE(i);
        const look::plot::PlacedPoint& p = g.points[i];
        EXPECT_NEAR(p.centre.x(), g.area.left() + c.xFractions[i] * g.area.width(), 1e-6);
        EXPECT_TRUE(inside.contains(p.centre));
        EXPECT_TRUE(inside.contains(QPointF(p.centre.x(), p.top)));
        EXPECT_TRUE(inside.contains(QPointF(p.centre.x(), p.bottom)));
        EXPECT_LE(p.top, p.centre.y() + 1e-9);  // the highest pass above the score
        EXPECT_GE(p.bottom, p.centre.y() - 1e-9);
        EXPECT_EQ(g.marked[i], c.marked[i]);
        // Compares every pair, since y grows downwards and a better score must get the smaller y.
        // In an empty area there is no room to tell points apart, so the order is not asked for.
        for (std::size_t j = 0; j < g.points.size(); ++j) {
            if (c.points[j].score > c.points[i].score && !g.area.isEmpty()) {
                EXPECT_LT(g.points[j].centre.y(), p.centre.y());
            }
        }
    }
    // Nothing to read off a plot without points or without room: no ticks.
    if (c.points.empty() || g.area.isEmpty()) {
        EXPECT_TRUE(g.scoreTicks.empty());
        EXPECT_TRUE(g.timeTicks.empty());
        return;
    }
    EXPECT_GE(g.lowest, 0.0);
    // Must hold for the flat trend too, where every score is 42: a range of no height could not be
    // mapped onto the axis.
    EXPECT_LT(g.lowest, g.highest);
    ASSERT_GE(g.scoreTicks.size(), 2u);
    for (std::size_t i = 0; i < g.scoreTicks.size(); ++i) {
        EXPECT_GE(g.scoreTicks[i].position, g.area.top() - 1e-6);
        EXPECT_LE(g.scoreTicks[i].position, g.area.bottom() + 1e-6);
        EXPECT_FALSE(g.scoreTicks[i].label.isEmpty());
        if (i > 0) {
            EXPECT_LT(g.scoreTicks[i].position, g.scoreTicks[i - 1].position);  // upwards
        }
    }
    // One time tick is enough, because a single run has only one moment to name; the loop below
    // then has nothing to compare.
    ASSERT_FALSE(g.timeTicks.empty());
    for (std::size_t i = 1; i < g.timeTicks.size(); ++i)
        EXPECT_GT(g.timeTicks[i].position, g.timeTicks[i - 1].position);
}

// In seconds, like the times of the points. Runs at 0, 1 and 4 days therefore belong at 0, 1/4 and
// 4/4 of the width.
const double day = 86400;

INSTANTIATE_TEST_SUITE_P(
    Trends, PlotGeometryTest,
    ::testing::Values(
        GeometryCase{"empty", {}, {600, 300}, {}, {}},
        GeometryCase{
            "one run sits in the middle", {point(1, 1e9, 500, 490, 510)}, {600, 300}, {0.5}, {false}},
        GeometryCase{"runs at one moment",
                     {point(1, 1e9, 500, 500, 500), point(2, 1e9, 700, 690, 720)},
                     {600, 300},
                     {0.5, 0.5},
                     {false, false}},
        GeometryCase{"time sets the spacing, not the order of runs",
                     {point(1, 1e9, 100, 90, 110), point(2, 1e9 + day, 300, 300, 300),
                      point(3, 1e9 + 4 * day, 200, 150, 260, true)},
                     {900, 400},
                     {0, 0.25, 1},
                     {false, false, true}},
        GeometryCase{"a flat trend gets a band",
                     {point(1, 1e9, 42, 42, 42), point(2, 1e9 + 60, 42, 42, 42, true)},
                     {500, 260},
                     {0, 1},
                     {false, true}},
        GeometryCase{"scores near zero never put the axis below it",
                     {point(1, 1e9, 0.5, 0.1, 0.9), point(2, 1e9 + 3600, 0.2, 0, 0.4)},
                     {500, 260},
                     {0, 1},
                     {false, false}},
        GeometryCase{"a window too small for its margins",
                     {point(1, 1e9, 10, 10, 10), point(2, 2e9, 20, 20, 20)},
                     {60, 30},
                     {0, 1},
                     {false, false}}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so "one
        // run" becomes "one_run". Names must still differ after that.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(PlotGeometryTest, AxisLabelsFitTheirMarginAndFollowTheStep) {
    struct Case {
        double low, high;
        std::vector<QString> someLabels;
    };
    const Case cases[] = {
        {100, 200, {QStringLiteral("100"), QStringLiteral("140"), QStringLiteral("200")}},
        {0.1, 0.9, {QStringLiteral("0.2"), QStringLiteral("0.8")}},
        {1482, 12013818, {QStringLiteral("0"), QStringLiteral("2M"), QStringLiteral("12M")}},
        {200e6, 900e6, {QStringLiteral("400M"), QStringLiteral("800M")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high);
        // Two runs without spread, so the score range comes from low and high alone.
        const PlotGeometry g = plotGeometry(
            {point(1, 0, c.low, c.low, c.low), point(2, 60, c.high, c.high, c.high)}, {900, 400});
        QStringList labels;
        for (const PlotTick& tick : g.scoreTicks) {
            labels << tick.label;
            EXPECT_LE(tick.label.size(), 6) << tick.label.toStdString();  // about 40 px in the caption face
        }
        for (const QString& label : c.someLabels)
            EXPECT_TRUE(labels.contains(label)) << labels.join(' ').toStdString();
    }
}

TEST(PlotGeometryTest, HoverFindsTheNearestPointWithinReach) {
    const std::vector<TrendPoint> points = {point(1, 0, 100, 100, 100), point(2, 100, 200, 200, 200),
                                            point(3, 200, 150, 150, 150)};
    const PlotGeometry g = plotGeometry(points, {600, 300});
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The offset of 3 px each way is about 4.2 px from the centre, which still counts as on
        // the point.
        EXPECT_EQ(pointAt(g, g.points[i].centre + QPointF(3, -3)), i);
    }
    // The points stand half the area's width apart, so 20 px to the side of the middle one is out
    // of its reach and nowhere near another.
    EXPECT_EQ(pointAt(g, g.points[1].centre + QPointF(20, 0)), std::nullopt);
    EXPECT_EQ(pointAt(plotGeometry({}, {600, 300}), {100, 100}), std::nullopt);
}

}  // namespace
}  // namespace tallyforge::app
