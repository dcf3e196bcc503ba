// What the plot painting must get right beyond its looks (those are checked by screenshots): a
// curve stops where a channel has no sample and goes on after it, never bridging the gap.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <limits>

#include "look/app_theme.h"
#include "look/plot_painting.h"

namespace tallyforge::look::plot {
namespace {

TEST(PlotPaintingTest, ACurveBreaksWhereASampleIsMissing) {
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const auto at = [](double x, double y) { return PlacedPoint{QPointF(x, y), y, y}; };
    struct Case {
        const char* name = "";
        std::vector<PlacedPoint> points;
        std::vector<int> drawn, blank;  // x on the line y = 20
    };
    const Case cases[] = {
        {"whole", {at(10, 20), at(60, 20), at(110, 20)}, {35, 85}, {5, 115}},
        {"a gap in the middle",
         {at(10, 20), at(60, 20), at(missing, missing), at(110, 20), at(160, 20)},
         {35, 135},
         {85}},
        {"ended early", {at(10, 20), at(60, 20), at(missing, 20), at(missing, missing)}, {35}, {85, 135}},
        {"lone points either side of a gap",
         {at(10, 20), at(missing, missing), at(110, 20)},
         {},
         {35, 60, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(200, 40, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        {
            QPainter painter(&picture);
            drawCurve(painter, c.points, Qt::white, 2);
        }
        for (const int x : c.drawn) EXPECT_GT(qRed(picture.pixel(x, 20)), 128) << x;
        for (const int x : c.blank) EXPECT_EQ(qRed(picture.pixel(x, 20)), 0) << x;
    }
}

// A band fills between each point's top and bottom and, like a curve, never bridges a gap;
// loose points get a dot where no curve can show them; the cursor rule is one column tall.
TEST(PlotPaintingTest, BandsStopAtGapsAndLoosePointsGetADot) {
    const double missing = std::numeric_limits<double>::quiet_NaN();
    const auto span = [](double x, double top, double bottom) {
        return PlacedPoint{QPointF(x, (top + bottom) / 2), top, bottom};
    };
    QImage picture(200, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        drawBand(painter,
                 {span(10, 10, 40), span(60, 10, 40), span(missing, missing, missing), span(110, 10, 40),
                  span(160, 10, 40)},
                 Qt::white);
    }
    for (const QPoint inside : {QPoint(35, 25), QPoint(135, 25), QPoint(35, 12), QPoint(135, 38)})
        EXPECT_GT(qRed(picture.pixel(inside)), 128) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(85, 25), QPoint(35, 5), QPoint(35, 50), QPoint(180, 25)})
        EXPECT_EQ(qRed(picture.pixel(outside)), 0) << outside.x() << "," << outside.y();

    picture.fill(Qt::black);
    const auto at = [](double x, double y) { return PlacedPoint{QPointF(x, y), y, y}; };
    {
        QPainter painter(&picture);
        drawLoosePoints(painter, {at(20, 30), at(missing, missing), at(80, 30), at(120, 30)}, Qt::white, 3);
    }
    EXPECT_GT(qRed(picture.pixel(20, 30)), 128);  // alone: a dot
    EXPECT_EQ(qRed(picture.pixel(80, 30)), 0);    // on a curve with its neighbour: no dot
    EXPECT_EQ(qRed(picture.pixel(120, 30)), 0);

    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        drawCursorRule(painter, QRectF(0, 10, 200, 30), 100.2);
    }
    EXPECT_GT(qRed(picture.pixel(100, 10)), 64);
    EXPECT_GT(qRed(picture.pixel(100, 39)), 64);
    EXPECT_EQ(qRed(picture.pixel(100, 5)), 0);
    EXPECT_EQ(qRed(picture.pixel(100, 45)), 0);
    EXPECT_EQ(qRed(picture.pixel(102, 20)), 0);
}

// Each series keeps its colour in every chart: the score takes the chart's accent; the rate,
// which shares a plot with the readings, never takes a reading's colour, whatever the accent.
TEST(PlotPaintingTest, SeriesColoursAreDistinctAndTheAccentIsTheScores) {
    const QColor accent(12, 34, 56);
    EXPECT_EQ(seriesColour(Series::score, accent), accent);
    EXPECT_EQ(seriesColour(Series::rate, accent), seriesColour(Series::rate, SystemColor::orange()));
    const Series readings[] = {Series::rate,           Series::clock, Series::cpuTemperature,
                               Series::gpuTemperature, Series::power, Series::otherProcesses,
                               Series::steal};
    for (const Series a : readings) {
        for (const Series b : readings) {
            if (a != b) {
                EXPECT_NE(seriesColour(a, accent), seriesColour(b, accent));
            }
        }
    }
}

}  // namespace
}  // namespace tallyforge::look::plot
