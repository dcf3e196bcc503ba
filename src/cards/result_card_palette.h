#pragma once

// The colours of both card layouts. Cards are always drawn dark, whatever the desktop theme, so
// every colour here is a fixed value; nothing is taken from a QPalette.
#include <QColor>

#include "assets/system_colors.h"
#include "model/benchmark_category.h"

namespace tallyforge::cards {

namespace detail {
using assets::srgb;
using assets::withOpacity;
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

// The system colours of the dark appearance, the main window's table.
using CardSystemColor = assets::SystemColor;

inline QColor categoryColor(BenchmarkCategory category) {
    const CategoryColor c = color(category);
    return detail::srgb(c.red, c.green, c.blue);
}

using detail::withOpacity;

}  // namespace tallyforge::cards
