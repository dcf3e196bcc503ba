#pragma once

// The colours of both card layouts. Cards are always drawn dark, whatever the desktop theme, so
// every colour here is a fixed value; nothing is taken from a QPalette.
#include <QColor>

#include "model/benchmark_category.h"

namespace tallyforge::cards {

namespace detail {
inline QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}
}  // namespace detail

struct ResultCardPalette {
    static QColor background() { return detail::srgb(0.022, 0.026, 0.03); }
    static QColor panel() { return detail::srgb(0.075, 0.084, 0.094); }
    static QColor panelAlt() { return detail::withOpacity(Qt::white, 0.05); }
    static QColor border() { return detail::withOpacity(Qt::white, 0.11); }
    static QColor text() { return detail::withOpacity(Qt::white, 0.94); }
    static QColor secondary() { return detail::withOpacity(Qt::white, 0.62); }
    static QColor muted() { return detail::withOpacity(Qt::white, 0.44); }
};

// The system colours of the dark appearance, the same values the main window uses (ui/ sits
// beside cards/, not below it, so the table cannot be shared).
struct CardSystemColor {
    static QColor red() { return QColor(255, 69, 58); }
    static QColor orange() { return QColor(255, 159, 10); }
    static QColor yellow() { return QColor(255, 214, 10); }
    static QColor green() { return QColor(48, 209, 88); }
    static QColor cyan() { return QColor(100, 210, 255); }
};

inline QColor categoryColor(BenchmarkCategory category) {
    const CategoryColor c = color(category);
    return detail::srgb(c.red, c.green, c.blue);
}

using detail::withOpacity;

}  // namespace tallyforge::cards
