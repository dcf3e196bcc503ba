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
    const double w = std::min(paint::textWidth(body, text) + 1, area.width());
    paint::drawLine(painter,
                    QPointF(area.center().x() - w / 2, area.center().y() - paint::lineHeight(body) / 2), w,
                    body, TextColor::secondary(), text);
}

void drawValueAxis(QPainter& painter, const QRectF& area, const std::vector<Tick>& ticks) {
    const QFont caption = axisFont();
    const double captionHeight = paint::lineHeight(caption);
    for (const Tick& tick : ticks) {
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
    const auto flush = [&painter, &line] {
        if (line.size() > 1) painter.drawPolyline(line.constData(), static_cast<int>(line.size()));
        line.clear();
    };
    for (const PlacedPoint& point : points) {
        if (std::isfinite(point.centre.x()) && std::isfinite(point.centre.y()))
            line.append(point.centre);
        else
            flush();
    }
    flush();
}

void drawSpreads(QPainter& painter, const std::vector<PlacedPoint>& points, const QColor& color) {
    QList<QLineF> bars;
    for (const PlacedPoint& point : points) {
        if (point.bottom - point.top >= 0.5)
            bars.append(QLineF(point.centre.x(), point.top, point.centre.x(), point.bottom));
    }
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(bars);
}

QPixmap pointStamp(double radius, const QBrush& fill, const QPen& pen, double ratio) {
    const double side = 2 * radius + 4;
    QPixmap picture(
        QSize(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio))));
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
