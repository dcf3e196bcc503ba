/*
 * Paints the geometry from look/plot_kit.h with a QPainter the caller passes in. Labels are
 * measured in the font they are drawn with and placed from that width. The curve, band and
 * loose-point functions walk a PlacedPoint list and split it where isPlaced or bandPlaced fails.
 * Pen, brush and antialiasing are set on the caller's painter without being restored, so the hint
 * from drawPanel or drawHoverRing stays in force for what is drawn next.
 */
#include "look/plot_painting.h"

#include <QBrush>
#include <QList>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::look::plot {

QColor seriesColour(Series series, const QColor& accent) {
    switch (series) {
        case Series::score:
            return accent;
        case Series::rate:
            // Beside the readings' system colours, one of which every category's accent is close
            // to (the CPU's orange, the GPU's cyan): the figure itself in plain white.
            return paint::withOpacity(Qt::white, 0.9);
        case Series::clock:
            return SystemColor::cyan();
        case Series::cpuTemperature:
            return SystemColor::orange();
        case Series::gpuTemperature:
            return SystemColor::green();
        case Series::power:
            return SystemColor::yellow();
        case Series::otherProcesses:
            return SystemColor::blue();
        case Series::steal:
            return SystemColor::red();
        case Series::marked:
            return SystemColor::orange();
    }
    // Reached only by a value outside the enumerators; with no default case above, a compiler can
    // warn when a new Series has no colour.
    return accent;
}

namespace {

constexpr double kSwatchWidth = 12;
constexpr double kSwatchGap = 4;
constexpr double kEntryGap = 12;

}  // namespace

// Adds up the same steps as drawLegend, so the two must change together. Names 30 and 40 wide give
// 46 + 12 + 56 = 114. An entry adds at least 16, so a width above 0 means an entry came before.
double legendWidth(const std::vector<LegendEntry>& entries) {
    const QFont caption = axisFont();
    double width = 0;
    for (const LegendEntry& entry : entries) {
        if (width > 0) width += kEntryGap;
        width += kSwatchWidth + kSwatchGap + paint::textWidth(caption, entry.name);
    }
    return width;
}

double drawLegend(QPainter& painter, QPointF topLeft, const std::vector<LegendEntry>& entries) {
    const QFont caption = axisFont();
    // Rounded so that the swatch, 2 pixels tall for a line and 8 for a band, has its top and
    // bottom on whole pixels.
    const double middle = std::round(topLeft.y() + paint::lineHeight(caption) / 2);
    double x = topLeft.x();
    for (const LegendEntry& entry : entries) {
        if (x > topLeft.x()) x += kEntryGap;
        const double half = entry.band ? 4 : 1;
        painter.fillRect(QRectF(x, middle - half, kSwatchWidth, 2 * half), entry.colour);
        x += kSwatchWidth + kSwatchGap;
        const double w = paint::textWidth(caption, entry.name);
        paint::drawLine(painter, QPointF(x, topLeft.y()), w + 1, caption, TextColor::secondary(), entry.name);
        // Moves on by the measured width, without the extra pixel given to the text, which keeps
        // the returned width in step with legendWidth.
        x += w;
    }
    return x - topLeft.x();
}

QFont axisFont() {
    return styledFont(TextStyle::caption, {.monospacedDigits = true});
}

void drawPanel(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint::box(painter, QRectF(QPointF(0, 0), size), AppTheme::panel(), AppTheme::border());
}

void drawTitleStrip(QPainter& painter, QSizeF size, double rightMargin, std::string_view icon,
                    const QString& heading, const QColor& accent, const QString& legend) {
    paint::drawLabel(painter, QPointF(12, 8), captionSemibold(), TextColor::primary(), icon, heading, accent);
    const QFont caption = axisFont();
    const double legendWidth = paint::textWidth(caption, legend);
    paint::drawLine(painter, QPointF(size.width() - rightMargin - legendWidth, 9), legendWidth + 1, caption,
                    TextColor::secondary(), legend);
}

void drawMessage(QPainter& painter, const QRectF& area, const QString& text) {
    const QFont body = styledFont(TextStyle::body);
    // Text wider than the area is held to the area's width and so starts at its left edge.
    const double w = std::min(paint::textWidth(body, text) + 1, area.width());
    paint::drawLine(painter,
                    QPointF(area.center().x() - w / 2, area.center().y() - paint::lineHeight(body) / 2), w,
                    body, TextColor::secondary(), text);
}

void drawValueAxis(QPainter& painter, const QRectF& area, const std::vector<Tick>& ticks) {
    const QFont caption = axisFont();
    const double captionHeight = paint::lineHeight(caption);
    for (const Tick& tick : ticks) {
        // The line is rounded to a whole pixel so it stays sharp, while the label centres on the
        // exact position.
        painter.fillRect(QRectF(area.left(), std::round(tick.position), area.width(), 1),
                         AppTheme::rowBorder());
        const double w = paint::textWidth(caption, tick.label);
        paint::drawLine(painter, QPointF(area.left() - 8 - w, tick.position - captionHeight / 2), w + 1,
                        caption, TextColor::secondary(), tick.label);
    }
}

void drawTimeAxis(QPainter& painter, const QRectF& area, double frameWidth, const std::vector<Tick>& ticks) {
    const QFont caption = axisFont();
    painter.fillRect(QRectF(area.left(), area.bottom(), area.width(), 1), AppTheme::border());
    for (const Tick& tick : ticks) {
        // In a frame 400 wide, a label 40 wide for a tick at 395 would start at 375 and is moved
        // back to 356. The clamp needs a frame at least w + 8 wide.
        const double w = paint::textWidth(caption, tick.label);
        // The outer labels stay inside the frame.
        const double left = std::clamp(tick.position - w / 2, 4.0, frameWidth - 4 - w);
        painter.fillRect(QRectF(std::round(tick.position), area.bottom(), 1, 4), AppTheme::border());
        paint::drawLine(painter, QPointF(left, area.bottom() + 7), w + 1, caption, TextColor::secondary(),
                        tick.label);
    }
}

void drawCurve(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color, double width) {
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(points.size()));
    // Draws the run gathered so far and starts a new one. A single point makes no line and is
    // dropped here; drawLoosePoints is the one to show it.
    const auto flush = [&painter, &line] {
        if (line.size() > 1) painter.drawPolyline(line.constData(), static_cast<int>(line.size()));
        line.clear();
    };
    for (const PlacedPoint& point : points) {
        if (isPlaced(point))
            line.append(point.centre);
        else
            flush();
    }
    // The last run has no gap after it to end it.
    flush();
}

namespace {

// Stricter than isPlaced: a point with a finite centre but a non-finite spread breaks the band and
// not the curve.
bool bandPlaced(const PlacedPoint& point) {
    return isPlaced(point) && std::isfinite(point.top) && std::isfinite(point.bottom);
}

}  // namespace

void drawBand(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QList<QPointF> outline;
    // Tops go in forwards and bottoms backwards, so the polygon closes round the band; three
    // points give six corners.
    const auto flush = [&](std::size_t from, std::size_t to) {  // the run [from, to)
        if (to - from < 2) return;
        outline.clear();
        for (std::size_t i = from; i < to; ++i) outline.append(QPointF(points[i].centre.x(), points[i].top));
        // The test reads i before lowering it, so the loop also ends when from is 0, where i >=
        // from would hold for an unsigned index without end.
        for (std::size_t i = to; i-- > from;) outline.append(QPointF(points[i].centre.x(), points[i].bottom));
        painter.drawPolygon(outline.constData(), static_cast<int>(outline.size()));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (bandPlaced(points[i])) continue;
        // With a gap at 3 among five points this draws [0, 3), and the last flush finds [4, 5) too
        // short. Two gaps in a row give an empty run, which is skipped as well.
        flush(start, i);
        start = i + 1;
    }
    flush(start, points.size());
}

void drawLoosePoints(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color,
                     double radius) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!isPlaced(points[i])) continue;
        // Both ends of the list count as missing neighbours, so a series of one finite point gets
        // its dot.
        const bool before = i > 0 && isPlaced(points[i - 1]);
        const bool after = i + 1 < points.size() && isPlaced(points[i + 1]);
        if (!before && !after) painter.drawEllipse(points[i].centre, radius, radius);
    }
}

void drawCursorRule(QPainter& painter, const QRectF& span, double x) {
    painter.fillRect(QRectF(std::round(x), span.top(), 1, span.height()), paint::withOpacity(Qt::white, 0.5));
}

void drawSpreads(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color) {
    QList<QLineF> bars;
    for (const PlacedPoint& point : points) {
        // bottom is the larger pixel value. NaN fails the comparison, so a point without a finite
        // spread adds no bar.
        if (point.bottom - point.top >= 0.5)
            bars.append(QLineF(point.centre.x(), point.top, point.centre.x(), point.bottom));
    }
    // A flat cap stops the bar at the spread's ends; a square or round one would lengthen it by
    // half the pen.
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(bars);
}

QPixmap pointStamp(double radius, const QBrush& fill, const QPen& pen, double ratio) {
    // Leaves 2 pixels round the circle for the pen and its soft edge. Radius 4 gives side 12, at
    // ratio 1.5 a picture of 18 device pixels.
    const double side = 2 * radius + 4;
    QPixmap picture(
        QSize(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio))));
    // Set before the painter opens, so that p draws in the same logical units as side and radius.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawEllipse(QPointF(side / 2, side / 2), radius, radius);
    return picture;
}

void stamp(QPainter& painter, const QPixmap& picture, QPointF centre) {
    // width() counts device pixels: 18 at ratio 1.5 gives a half of 6, the centre pointStamp drew
    // around.
    const double half = picture.width() / picture.devicePixelRatio() / 2;
    painter.drawPixmap(centre - QPointF(half, half), picture);
}

void drawHoverRing(QPainter& painter, QPointF centre, double radius) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

void drawFocusFrame(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint::outline(painter, QRectF(QPointF(0, 0), size), paint::withOpacity(SystemColor::cyan(), 0.5));
}

}  // namespace tallyforge::look::plot
