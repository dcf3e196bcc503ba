// What the plot painting must get right beyond its looks (those are checked by screenshots): a
// curve stops where a channel has no sample and goes on after it, never bridging the gap.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <limits>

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

}  // namespace
}  // namespace tallyforge::look::plot
