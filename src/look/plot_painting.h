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
