#pragma once

// The main window's colours: the window palette, the system colours of the dark appearance and
// the three text colours. One table; views name a colour, never a component value.
#include <QColor>

#include "assets/system_colors.h"

namespace tallyforge::look {

namespace detail {
using assets::srgb;
using assets::withOpacity;
}  // namespace detail

// System colours of the dark appearance, the same table the result cards use.
using assets::SystemColor;

// Text colours: white at 0.85, 0.55 and 0.25.
struct TextColor {
    static QColor primary() { return detail::withOpacity(Qt::white, 0.85); }
    static QColor secondary() { return detail::withOpacity(Qt::white, 0.55); }
    static QColor tertiary() { return detail::withOpacity(Qt::white, 0.25); }
};

// The window palette.
struct AppTheme {
    static QColor background() { return detail::srgb(0.03, 0.035, 0.04); }
    static QColor sidebar() { return detail::srgb(0.048, 0.055, 0.062); }
    static QColor panel() { return detail::srgb(0.075, 0.084, 0.094); }
    static QColor stage() { return detail::srgb(0.034, 0.04, 0.047); }
    static QColor row() { return detail::withOpacity(Qt::white, 0.05); }
    static QColor selected() { return detail::withOpacity(SystemColor::cyan(), 0.145); }
    static QColor iconWell() { return detail::withOpacity(Qt::black, 0.3); }
    static QColor button() { return detail::withOpacity(Qt::white, 0.085); }
    static QColor border() { return detail::withOpacity(Qt::white, 0.085); }
    static QColor rowBorder() { return detail::withOpacity(Qt::white, 0.06); }
};

}  // namespace tallyforge::look
