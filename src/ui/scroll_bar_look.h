#pragma once

#include <QColor>

class QScrollBar;

namespace tallyforge::ui {

// How one of the app's vertical scroll bars looks on the dark panels: no arrow buttons, a groove
// and a handle of flat colours.
struct ScrollBarLook {
    int width = 8;  // of the bar, in points
    QColor groove = Qt::transparent;
    QColor handle;
    QColor handleHover;  // while the pointer is over the handle
    int minimumHandleLength = 24;
    double handleRadius = 0;
    int handleMargin = 0;  // between the handle and the bar's edges
};

// Draws `bar` with `look` through a style of its own, owned by the bar. A style sheet would do the
// same, but the style-sheet engine costs the window a megabyte of code and parsed rules.
void applyScrollBarLook(QScrollBar* bar, const ScrollBarLook& look);

}  // namespace tallyforge::ui
