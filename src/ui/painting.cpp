/*
 * Draws outlined boxes and single lines of text that are made to fit a given width. drawFittedLine
 * first gets a smaller font from fittedFont, then elides whatever is still too wide. Both drawing
 * functions save and restore the painter, so the caller's pen, brush and font survive the call.
 */
#include "ui/painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tallyforge::ui {

void fillWithOutline(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& outline) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, fill);
    // A 1-pixel pen centred half a pixel inside the edges stays within the bounds.
    QPen pen(outline);
    pen.setWidthF(1.0);
    // Qt's default bevel join would cut the outline's corners; the miter join keeps them square.
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

double textWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

QFont fittedFont(const QFont& font, const QString& text, double width, double minimumScale) {
    const double natural = textWidth(font, text);
    // Empty text has width 0 and returns here, before the division below.
    if (natural <= width || natural <= 0 || minimumScale >= 1.0) return font;
    // Text 200 wide in a width of 150 gives 0.75, so a 20-pixel font becomes 15 pixels.
    const double scale = std::max(minimumScale, width / natural);
    QFont fitted(font);
    // pixelSize() is -1 for a font sized in points; 13 is the base then.
    const int basePixels = font.pixelSize() > 0 ? font.pixelSize() : 13;
    // Rounding down keeps the font from exceeding the scale, and Qt needs a pixel size above 0.
    fitted.setPixelSize(std::max(1, static_cast<int>(std::floor(basePixels * scale))));
    return fitted;
}

double drawFittedLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                      const QColor& color, double minimumScale, Qt::Alignment alignment) {
    const QFont fitted = fittedFont(font, text, box.width(), minimumScale);
    const QFontMetricsF metrics(fitted);
    const QString shown = metrics.horizontalAdvance(text) <= box.width()
                              ? text
                              : metrics.elidedText(text, Qt::ElideRight, box.width());
    painter.save();
    painter.setFont(fitted);
    painter.setPen(color);
    painter.drawText(box, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter.restore();
    return metrics.horizontalAdvance(shown);
}

}  // namespace tallyforge::ui
