#include "assets/app_icon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tallyforge::assets {

void paintAppIcon(QPainter& painter, const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    const QRectF tile(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Tile: a near-black square with soft corners, lit from the top.
    const QRectF inner = tile.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04);
    QLinearGradient background(inner.topLeft(), inner.bottomLeft());
    background.setColorAt(0, QColor(38, 44, 58));
    background.setColorAt(1, QColor(12, 14, 20));
    painter.setPen(QPen(QColor(255, 255, 255, 40), std::max(1.0, side * 0.012)));
    painter.setBrush(background);
    painter.drawRoundedRect(inner, side * 0.2, side * 0.2);

    // Gauge: 240 degrees in six segments, the category colours from calm to hot.
    const std::array<QColor, 6> segments{QColor(100, 210, 255), QColor(10, 132, 255), QColor(48, 209, 88),
                                         QColor(255, 214, 10),  QColor(255, 159, 10), QColor(255, 69, 58)};
    const QPointF centre(inner.center().x(), inner.center().y() + side * 0.05);
    const double radius = side * 0.3;
    const QRectF arcBox(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double start = 210.0;  // degrees, counter-clockwise from 3 o'clock (Qt's convention)
    const double sweep = 240.0 / segments.size();
    const double gap = 4.0;
    QPen arcPen;
    arcPen.setWidthF(side * 0.075);
    arcPen.setCapStyle(Qt::FlatCap);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        arcPen.setColor(segments[i]);
        painter.setPen(arcPen);
        const double from = start - static_cast<double>(i) * sweep - gap / 2;
        painter.drawArc(arcBox, static_cast<int>(from * 16), static_cast<int>(-(sweep - gap) * 16));
    }

    // Needle, pointing into the orange segment, with a hub.
    const double angle = (start - 240.0 * 0.78) * std::numbers::pi / 180.0;
    const QPointF tip(centre.x() + std::cos(angle) * radius * 0.92,
                      centre.y() - std::sin(angle) * radius * 0.92);
    QPen needle(QColor(245, 247, 250), side * 0.045, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(needle);
    painter.drawLine(centre, tip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(245, 247, 250));
    painter.drawEllipse(centre, side * 0.055, side * 0.055);
    painter.setBrush(QColor(12, 14, 20));
    painter.drawEllipse(centre, side * 0.022, side * 0.022);

    // Tally marks under the gauge: four strokes and a crossing one.
    QPen tally(QColor(255, 255, 255, 150), side * 0.022, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(tally);
    const double baseY = inner.bottom() - side * 0.17;
    const double height = side * 0.1;
    const double step = side * 0.045;
    const double firstX = centre.x() - step * 1.5;
    for (int i = 0; i < 4; ++i) {
        const double x = firstX + step * i;
        painter.drawLine(QPointF(x, baseY), QPointF(x, baseY + height));
    }
    painter.drawLine(QPointF(firstX - step * 0.6, baseY + height * 0.8),
                     QPointF(firstX + step * 3.6, baseY + height * 0.2));
    painter.restore();
}

QImage appIconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    return image;
}

namespace {

// Draws the icon when asked for a size instead of holding every size as a pixmap (the eight of
// them are 1.4 MB, and every window that sets the icon would hold its own set).
class AppIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintAppIcon(*painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return side > 0 ? QPixmap::fromImage(appIconImage(side)) : QPixmap();
    }
    // The sizes a window hands the window system (the X window icon carries every one of them).
    // Up to 128: launchers take the installed icons; drawing 256 and 512 for each window left
    // 1.3 MB of the window's heap behind. Any other size is still drawn when asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 24, 32, 48, 64, 128}) sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new AppIconEngine; }
    QString key() const override { return QStringLiteral("tallyforge-app-icon"); }
};

}  // namespace

QIcon appIcon() {
    return QIcon(new AppIconEngine);
}

}  // namespace tallyforge::assets
