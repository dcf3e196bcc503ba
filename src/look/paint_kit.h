#pragma once

// The painting pieces every painted face shares (sidebar, dashboard, benchmark windows): square
// 1-px outlines, text that shrinks or wraps to its room, labelled icons, progress bars and the
// spinner. One set of rules, so a label fits the same way wherever it is drawn. Measuring
// functions here never paint, so layouts built on them can be checked without a screen.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <string>
#include <string_view>

#include "assets/system_colors.h"
#include "model/benchmark_category.h"

class QPainter;

namespace tallyforge::look::paint {

QString qtext(std::string_view text);
using assets::withOpacity;
QColor categoryColor(BenchmarkCategory category);

// How a disabled control is dimmed: its whole face at this opacity.
inline constexpr double kDisabledOpacity = 0.42;

// A 1-px square outline drawn inside `rect`.
void outline(QPainter& painter, const QRectF& rect, const QColor& color);
// A filled rectangle with its outline.
void box(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border);

double lineHeight(const QFont& font);
double ascent(const QFont& font);
// The advance width of `text`, rounded up to whole pixels.
double textWidth(const QFont& font, const QString& text);

// The font made smaller (down to `minScale` of its size) until `text` fits `width` on one line.
QFont shrunkToFit(const QFont& font, const QString& text, double width, double minScale);
// One line whose top-left is `topLeft`, elided when it is wider than `width`.
void drawLine(QPainter& painter, QPointF topLeft, double width, const QFont& font, const QColor& color,
              const QString& text);
// One line placed in `box` by `alignment`, shrunk to fit (down to `minScale`), elided beyond that.
void drawFittedLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                    const QColor& color, double minScale = 1.0,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// One line on a given baseline.
void drawOnBaseline(QPainter& painter, QPointF origin, const QFont& font, const QColor& color,
                    const QString& text);

// Wrapped text: the font chosen (shrunk down to `minScale` until at most `maxLines` lines are
// needed; 0 = any number of lines) and the height it takes at `width`.
struct WrappedText {
    QFont font;
    double height = 0;
};
WrappedText wrapText(const QFont& font, const QString& text, double width, int maxLines = 0,
                     double minScale = 1.0);
// Draws wrapped text into `rect`; past `maxLines` the last line is elided.
void drawWrapped(QPainter& painter, const QRectF& rect, const WrappedText& wrapped, const QColor& color,
                 const QString& text, int maxLines = 0);

// An icon before a text, the icon a little taller than the text, as labelled headings are drawn.
double labelWidth(const QFont& font, const QString& text);
double labelHeight(const QFont& font);
void drawLabel(QPainter& painter, QPointF topLeft, const QFont& font, const QColor& color,
               std::string_view icon, const QString& text, const QColor& iconColor);

// A linear bar of `value` (0..1) in `tint` over a faint track, as tall as `rect`.
inline constexpr double kProgressBarHeight = 5;
void progressBar(QPainter& painter, const QRectF& rect, double value, const QColor& tint);

// An indeterminate spinner: twelve ticks, the brightest at `phase` (0..1 turns).
void spinner(QPainter& painter, const QRectF& rect, double phase, const QColor& color);

}  // namespace tallyforge::look::paint
