#pragma once

// Small drawing rules every painted face of the main window shares.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <string_view>

#include "model/benchmark_category.h"
#include "ui/paint_kit.h"

class QPainter;

namespace tallyforge::ui {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The colour and line-height rules of the dashboard's painting kit, shared by the sidebar's faces.
using paint::categoryColor;
using paint::lineHeight;
using paint::withOpacity;

// Fills `box` and draws a 1-pixel square outline inside its bounds.
void fillWithOutline(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& outline);

// The font that fits `text` into `width`: `font` itself when it fits, else smaller, but never
// below `minimumScale` of its size (the text is then elided where it is drawn).
QFont fittedFont(const QFont& font, const QString& text, double width, double minimumScale);

// One line of text in `box`, shrunk down to `minimumScale` to fit and elided beyond that.
// Returns the width the text takes.
double drawFittedLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                      const QColor& color, double minimumScale = 1.0,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);


// The advance width of `text` in `font`, unrounded (the fitting below scales by it).
double textWidth(const QFont& font, const QString& text);

// How a disabled control is dimmed: its whole face at this opacity.
inline constexpr double disabledOpacity = 0.42;

}  // namespace tallyforge::ui
