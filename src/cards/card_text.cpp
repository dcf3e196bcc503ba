#include "cards/card_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "assets/embedded_fonts.h"

namespace tallyforge::cards {

QFont cardFont(int pixels, QFont::Weight weight, CardDesign design, bool monospacedDigits) {
    assets::registerEmbeddedFonts();
    QString family;
    switch (design) {
        case CardDesign::standard:
            family = monospacedDigits ? assets::tabularTextFamily() : assets::textFamily();
            break;
        case CardDesign::rounded:
            family = monospacedDigits ? assets::tabularRoundedFamily() : assets::roundedFamily();
            break;
        case CardDesign::monospaced:
            family = assets::monospacedFamily();
            break;
    }
    QFont font(family);
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

double lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

namespace {

QFont scaled(const QFont& font, int pixels) {
    QFont copy = font;
    copy.setPixelSize(std::max(1, pixels));
    return copy;
}

int smallestPixels(const QFont& font, double minimumScale) {
    return std::max(1, static_cast<int>(std::ceil(font.pixelSize() * minimumScale - 1e-9)));
}

}  // namespace

FittedLine fitLine(const QString& text, const QFont& font, double width, double minimumScale) {
    const QFontMetricsF base(font);
    FittedLine line{font, text, base.horizontalAdvance(text), base.height(), base.ascent()};
    if (line.width <= width) return line;
    const int smallest = smallestPixels(font, minimumScale);
    for (int pixels = font.pixelSize() - 1; pixels >= smallest; --pixels) {
        const QFont candidate = scaled(font, pixels);
        const double advance = QFontMetricsF(candidate).horizontalAdvance(text);
        line.font = candidate;
        line.width = advance;
        if (advance <= width) return line;
    }
    const QFontMetricsF metrics(line.font);
    line.text = metrics.elidedText(text, Qt::ElideRight, width);
    line.width = metrics.horizontalAdvance(line.text);
    return line;
}

namespace {

void drawRun(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
             const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(baseline, text);
}

}  // namespace

void drawLine(QPainter& painter, const FittedLine& line, double x, double top, double boxWidth,
              const QColor& color, bool alignRight) {
    const double left = alignRight ? x + boxWidth - line.width : x;
    drawRun(painter, QPointF(left, top + line.ascent), line.text, line.font, color);
}

double WrappedText::height() const {
    if (lines.empty()) return 0;
    const auto count = static_cast<double>(lines.size());
    return count * lineHeight + (count - 1) * extraLineSpacing;
}

namespace {

std::vector<QString> layoutLines(const QString& text, const QFont& font, double width) {
    std::vector<QString> lines;
    // Hard line breaks in the text start new paragraphs.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            any = true;
        }
        layout.endLayout();
        if (!any) lines.emplace_back();
    }
    return lines;
}

}  // namespace

WrappedText wrapText(const QString& text, const QFont& font, double width, double extraLineSpacing,
                     int maxLines, double minimumScale) {
    WrappedText wrapped{font, layoutLines(text, font, width), lineHeight(font), extraLineSpacing};
    if (maxLines <= 0 || static_cast<int>(wrapped.lines.size()) <= maxLines) return wrapped;
    const int smallest = smallestPixels(font, minimumScale);
    for (int pixels = font.pixelSize() - 1; pixels >= smallest; --pixels) {
        wrapped.font = scaled(font, pixels);
        wrapped.lines = layoutLines(text, wrapped.font, width);
        wrapped.lineHeight = lineHeight(wrapped.font);
        if (static_cast<int>(wrapped.lines.size()) <= maxLines) return wrapped;
    }
    // Still too long at the smallest size: keep the first lines and elide what follows.
    QString rest;
    for (std::size_t i = static_cast<std::size_t>(maxLines) - 1; i < wrapped.lines.size(); ++i) {
        if (!rest.isEmpty()) rest += QLatin1Char(' ');
        rest += wrapped.lines[i];
    }
    wrapped.lines.resize(static_cast<std::size_t>(maxLines));
    wrapped.lines.back() = QFontMetricsF(wrapped.font).elidedText(rest, Qt::ElideRight, width);
    return wrapped;
}

void drawWrapped(QPainter& painter, const WrappedText& text, double x, double top, const QColor& color) {
    const double ascent = QFontMetricsF(text.font).ascent();
    double y = top;
    for (const QString& line : text.lines) {
        drawRun(painter, QPointF(x, y + ascent), line, text.font, color);
        y += text.lineHeight + text.extraLineSpacing;
    }
}

}  // namespace tallyforge::cards
