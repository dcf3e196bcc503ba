/*
 * Measures and paints text, labels, bars and outlines for the window's painted faces. Measuring
 * takes only a font and a text, so a layout can ask for sizes first and paint later with the same
 * rules. Wrapped text needs that order: wrapText picks the font and height, then drawWrapped
 * breaks the text again with that font. Text widths and wrap results are kept in two tables that
 * live as long as the program and take no lock, so calls must stay on one thread. drawLine,
 * drawOnBaseline and drawWrapped leave their font and pen set on the painter, while drawFittedLine
 * and spinner restore its state.
 */
#include "look/paint_kit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "assets/symbol_icons.h"

namespace tallyforge::look::paint {

// The length is passed along, so the view need not end in a null byte.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor categoryColor(BenchmarkCategory category) {
    const CategoryColor c = color(category);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue));
}

void outline(QPainter& painter, const QRectF& rect, const QColor& color) {
    if (rect.width() < 1 || rect.height() < 1) return;
    // Four 1-px bands inside the bounds: square corners and no anti-aliased half pixels.
    const QRectF r = rect;
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), 1), color);
    painter.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), color);
    // The side bands start one pixel down and are two shorter, so no corner is painted twice; with
    // a translucent colour a doubled corner would show darker or brighter.
    painter.fillRect(QRectF(r.left(), r.top() + 1, 1, r.height() - 2), color);
    painter.fillRect(QRectF(r.right() - 1, r.top() + 1, 1, r.height() - 2), color);
}

void box(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border) {
    // The fill stops one pixel short of each edge, so a translucent border blends with what lies
    // behind the box and not with the fill.
    painter.fillRect(rect.adjusted(1, 1, -1, -1), fill);
    outline(painter, rect, border);
}

double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

double ascent(const QFont& font) {
    return QFontMetricsF(font).ascent();
}

namespace {
// Measuring shapes the text, which is most of what a redraw costs; the same few texts are measured
// on every clock tick, so measurements are remembered (a small table, emptied when it fills).
struct MeasureKey {
    QString family;
    int pixelSize;
    int weight;
    QString text;
    double width;
    int maxLines;
    double minScale;
    // Whatever can change a measurement between calls has to be in this comparison, or two
    // different measurements would share one entry.
    bool operator<(const MeasureKey& other) const {
        return std::tie(family, pixelSize, weight, text, width, maxLines, minScale) <
               std::tie(other.family, other.pixelSize, other.weight, other.text, other.width, other.maxLines,
                        other.minScale);
    }
};
template <typename Value>
class MeasureMemo {
public:
    // Runs `compute` only on a miss. The result is returned by value, so emptying the table later
    // cannot invalidate what a caller holds.
    template <typename Compute>
    Value get(const MeasureKey& key, Compute compute) {
        if (const auto found = values_.find(key); found != values_.end()) return found->second;
        // Emptied before the insertion, so the table never holds more than 512 entries and the new
        // one survives.
        if (values_.size() >= 512) values_.clear();
        return values_.emplace(key, compute()).first->second;
    }

private:
    std::map<MeasureKey, Value> values_;
};
MeasureKey keyOf(const QFont& font, const QString& text, double width = 0, int maxLines = 0,
                 double minScale = 1) {
    return {font.family(), font.pixelSize(), static_cast<int>(font.weight()), text, width,
            maxLines,      minScale};
}
}  // namespace

double textWidth(const QFont& font, const QString& text) {
    static MeasureMemo<double> memo;
    return memo.get(keyOf(font, text),
                    [&] { return std::ceil(QFontMetricsF(font).horizontalAdvance(text)); });
}

QFont shrunkToFit(const QFont& font, const QString& text, double width, double minScale) {
    const double full = font.pixelSize();
    // A font sized in points reports a pixel size of -1 and is returned as it came.
    if (full <= 0 || minScale >= 1.0) return font;
    const double measured = QFontMetricsF(font).horizontalAdvance(text);
    if (measured <= width || measured <= 0) return font;
    QFont fitted = font;
    const int smallest = std::max(1, static_cast<int>(std::ceil(full * minScale)));
    // The first guess assumes width grows in proportion to size: 20 px text measuring 200 in a
    // room of 150 starts at 15 px, and a `minScale` of 0.7 would stop it at 14.
    int size = std::max(smallest, static_cast<int>(std::floor(full * width / measured)));
    fitted.setPixelSize(size);
    // Glyph widths do not scale exactly with size, so the guess is measured and lowered pixel by
    // pixel. At the smallest size the text may still be too wide; drawFittedLine then elides it.
    while (size > smallest && QFontMetricsF(fitted).horizontalAdvance(text) > width) {
        fitted.setPixelSize(--size);
    }
    return fitted;
}

void drawLine(QPainter& painter, QPointF topLeft, double width, const QFont& font, const QColor& color,
              const QString& text) {
    const QFontMetricsF metrics(font);
    const QString shown =
        metrics.horizontalAdvance(text) > width ? metrics.elidedText(text, Qt::ElideRight, width) : text;
    painter.setFont(font);
    painter.setPen(color);
    // drawText with a point places the baseline there, so the ascent turns the top edge into a
    // baseline.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), shown);
}

void drawFittedLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                    const QColor& color, double minScale, Qt::Alignment alignment) {
    const QFont fitted = shrunkToFit(font, text, box.width(), minScale);
    const QFontMetricsF metrics(fitted);
    const QString shown = metrics.horizontalAdvance(text) > box.width()
                              ? metrics.elidedText(text, Qt::ElideRight, box.width())
                              : text;
    painter.save();
    painter.setFont(fitted);
    painter.setPen(color);
    painter.drawText(box, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter.restore();
}

void drawOnBaseline(QPainter& painter, QPointF origin, const QFont& font, const QColor& color,
                    const QString& text) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(origin, text);
}

namespace {
// Lines the text needs at `width`.
int lineCount(const QFont& font, const QString& text, double width) {
    // Empty text takes no lines and so no height; drawWrapped likewise paints nothing for it.
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line needs its width before the next is created, since that decides where the next
        // one starts. At least one pixel is used, even for an empty or negative room.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}
}  // namespace

namespace {
WrappedText computeWrap(const QFont& font, const QString& text, double width, int maxLines, double minScale);
}  // namespace

WrappedText wrapText(const QFont& font, const QString& text, double width, int maxLines, double minScale) {
    static MeasureMemo<WrappedText> memo;
    return memo.get(keyOf(font, text, width, maxLines, minScale),
                    [&] { return computeWrap(font, text, width, maxLines, minScale); });
}

namespace {
WrappedText computeWrap(const QFont& font, const QString& text, double width, int maxLines, double minScale) {
    WrappedText wrapped{font, 0};
    int lines = lineCount(font, text, width);
    if (maxLines > 0 && lines > maxLines && minScale < 1.0) {
        const int full = font.pixelSize();
        const int smallest = std::max(1, static_cast<int>(std::ceil(full * minScale)));
        // Wrapping does not shrink in proportion, so each size is tried in turn: 16 px at a
        // `minScale` of 0.8 tries 15, 14 and 13, and stops at the first that fits.
        for (int size = full - 1; size >= smallest && lines > maxLines; --size) {
            wrapped.font.setPixelSize(size);
            lines = lineCount(wrapped.font, text, width);
        }
    }
    // If even the smallest size needs too many lines, the height covers only `maxLines`, which is
    // as many as drawWrapped paints when given the same limit.
    if (maxLines > 0) lines = std::min(lines, maxLines);
    wrapped.height = lines * QFontMetricsF(wrapped.font).lineSpacing();
    wrapped.height = std::ceil(wrapped.height);
    return wrapped;
}
}  // namespace

void drawWrapped(QPainter& painter, const QRectF& rect, const WrappedText& wrapped, const QColor& color,
                 const QString& text, int maxLines) {
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(wrapped.font);
    QTextLayout layout(text, wrapped.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;  // start, length
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Uses the same wrap mode and minimum width as lineCount. The rectangle must be as wide as
        // the width given to wrapText, or the lines may break elsewhere and no longer match the
        // measured height.
        line.setLineWidth(std::max(1.0, rect.width()));
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const std::size_t shown = maxLines > 0 ? std::min<std::size_t>(lines.size(), maxLines) : lines.size();
    painter.setFont(wrapped.font);
    painter.setPen(color);
    double y = rect.top();
    for (std::size_t i = 0; i < shown; ++i) {
        QString piece = text.mid(lines[i].first, lines[i].second);
        if (i + 1 == shown && shown < lines.size()) {
            // The last line shown takes all the remaining text, not just its own piece, so that it
            // overflows and gets its ellipsis.
            piece = metrics.elidedText(text.mid(lines[i].first), Qt::ElideRight, rect.width());
        }
        while (piece.endsWith(' ')) piece.chop(1);
        painter.drawText(QPointF(rect.left(), y + metrics.ascent()), piece);
        y += metrics.lineSpacing();
    }
}

namespace {
// A 16 px font gives a 20 px icon and a gap of 8; labelWidth and drawLabel both use these, so the
// measured width matches what is painted.
double iconSizeFor(const QFont& font) {
    return std::round(font.pixelSize() * 1.25);
}
double iconGap(const QFont& font) {
    return std::round(font.pixelSize() * 0.5);
}
}  // namespace

double labelWidth(const QFont& font, const QString& text) {
    return iconSizeFor(font) + iconGap(font) + textWidth(font, text);
}

double labelHeight(const QFont& font) {
    return std::max(lineHeight(font), iconSizeFor(font));
}

void drawLabel(QPainter& painter, QPointF topLeft, const QFont& font, const QColor& color,
               std::string_view icon, const QString& text, const QColor& iconColor) {
    const double height = labelHeight(font);
    const double icon_ = iconSizeFor(font);
    // Icon and text are each centred in the label's height, so whichever is shorter sits in the
    // middle of the other.
    assets::drawSymbol(painter, QRectF(topLeft.x(), topLeft.y() + (height - icon_) / 2, icon_, icon_), icon,
                       iconColor, icon_);
    const double top = topLeft.y() + (height - lineHeight(font)) / 2;
    // The huge width keeps drawLine from eliding; room for the label is the caller's concern,
    // through labelWidth.
    drawLine(painter, QPointF(topLeft.x() + icon_ + iconGap(font), top), 1e6, font, color, text);
}

void progressBar(QPainter& painter, const QRectF& rect, double value, const QColor& tint) {
    // NaN is caught first because clamp would pass it through; it draws as an empty bar.
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    painter.fillRect(rect, QColor(255, 255, 255, 24));
    if (v > 0)
        painter.fillRect(QRectF(rect.left(), rect.top(), std::round(rect.width() * v), rect.height()), tint);
}

void spinner(QPainter& painter, const QRectF& rect, double phase, const QColor& color) {
    constexpr int ticks = 12;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    const QPointF centre = rect.center();
    // Phase 0.5 makes tick 6 the lead, and phases past 1 wrap round. The phase must not be
    // negative, or the remainder would be too.
    const int lead = static_cast<int>(std::floor(phase * ticks)) % ticks;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < ticks; ++i) {
        const int age = (lead - i + ticks) % ticks;
        QColor tick = color;
        // Ticks fade by how long ago they led: the lead has the full alpha, the one three behind
        // two thirds of it, and from eight behind on it stays at 0.18.
        tick.setAlphaF(static_cast<float>(color.alphaF() * std::max(0.18, 1.0 - age / 9.0)));
        QPen pen(tick, std::max(1.2, radius * 0.2), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn back puts tick 0 at the top; as y grows downwards, the ticks run
        // clockwise.
        const double angle = 2 * M_PI * i / ticks - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * radius * 0.5, centre + direction * radius * 0.92);
    }
    painter.restore();
}

}  // namespace tallyforge::look::paint
