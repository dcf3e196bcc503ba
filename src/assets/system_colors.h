#pragma once

// The system colours of the dark appearance (sRGB 0-255), shared by the main window and the
// result cards, and the two small colour helpers both palettes are written with.
#include <QColor>

namespace tallyforge::assets {

inline QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}
// `color` at `opacity` of its own alpha: an opaque colour gets exactly `opacity`, one already
// translucent fades further. The one such helper of every palette and painted face.
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

struct SystemColor {
    static QColor red() { return QColor(255, 69, 58); }
    static QColor orange() { return QColor(255, 159, 10); }
    static QColor yellow() { return QColor(255, 214, 10); }
    static QColor green() { return QColor(48, 209, 88); }
    static QColor cyan() { return QColor(100, 210, 255); }
    static QColor blue() { return QColor(10, 132, 255); }
};

}  // namespace tallyforge::assets
