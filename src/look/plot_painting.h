#pragma once

// How every chart is painted from its geometry (look/plot_kit.h): the panel and its title strip,
// value lines across with labels at the left, time labels below, curves, spreads, stamped points,
// the hover ring and the keyboard focus frame. The same faces in the History window's trend, a
// benchmark's timeline and an exported PNG.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <string_view>
#include <vector>

#include "look/plot_kit.h"

class QBrush;
class QPainter;
class QPen;

namespace tallyforge::look::plot {

// What a series shows, for its colour: every chart draws the same reading in the same colour.
enum class Series {
    score,           // a benchmark's score (the accent of its category)
    rate,            // a benchmark's own work per second (white: it shares a plot with the readings)
    clock,           // the CPU clock, its band the lowest to the highest processor
    cpuTemperature,  //
    gpuTemperature,  //
    power,           //
    otherProcesses,  // the share of the machine other processes took
    steal,           // the share the hypervisor took
    marked,          // a point that stands out (settings changed)
};
QColor seriesColour(Series series, const QColor& accent);

// One entry of a legend: a short line in the series' colour (a block, for a band), then its name.
struct LegendEntry {
    QString name;
    QColor colour;
    bool band = false;
};
// The entries left to right from `topLeft` on one caption line; returns their width.
double drawLegend(QPainter& painter, QPointF topLeft, const std::vector<LegendEntry>& entries);
double legendWidth(const std::vector<LegendEntry>& entries);

// The face of axis labels and legends: the caption style with equal-width digits.
QFont axisFont();

// The panel filling `size`, square outline inside it.
void drawPanel(QPainter& painter, QSizeF size);
// The strip along the top: an icon and a heading at the left, a legend ending `rightMargin`
// before the right edge.
void drawTitleStrip(QPainter& painter, QSizeF size, double rightMargin, std::string_view icon,
                    const QString& heading, const QColor& accent, const QString& legend);
// A line of text in the middle of `area`, instead of a plot with nothing to show.
void drawMessage(QPainter& painter, const QRectF& area, const QString& text);

// A faint line across `area` at each tick, its label right-aligned just left of the area.
void drawValueAxis(QPainter& painter, const QRectF& area, const std::vector<Tick>& ticks);
// The base line under `area`, a tick mark and a label under it for each tick; the outer labels
// kept inside a frame `frameWidth` wide.
void drawTimeAxis(QPainter& painter, const QRectF& area, double frameWidth, const std::vector<Tick>& ticks);

// A line through the points in order; a point with a non-finite centre (a channel that ended,
// a missing sample) breaks it.
void drawCurve(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color, double width);
// The spread of each run of finite points as a filled band between their tops and bottoms (a
// lowest-to-highest range along a curve); a gap ends a band as it breaks a curve.
void drawBand(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color);
// A dot at each finite point that has no finite neighbour, which a curve cannot show.
void drawLoosePoints(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color,
                     double radius);
// The vertical rule at `x` from the top to the bottom of `span`: the moment the pointer or the
// keyboard chose on a plot over time.
void drawCursorRule(QPainter& painter, const QRectF& span, double x);
// A vertical bar over each point's spread, where it has one of at least half a pixel.
void drawSpreads(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color);

// A point's picture of radius `radius` at the painter's device-pixel ratio, to be stamped many
// times: thousands of points cost one ellipse each instead of one path each.
QPixmap pointStamp(double radius, const QBrush& fill, const QPen& pen, double ratio);
void stamp(QPainter& painter, const QPixmap& picture, QPointF centre);

// The ring around the point the pointer or the keyboard chose.
void drawHoverRing(QPainter& painter, QPointF centre, double radius);
// The frame that shows a focused chart, 1 px inside `size`.
void drawFocusFrame(QPainter& painter, QSizeF size);

}  // namespace tallyforge::look::plot
