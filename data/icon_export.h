#pragma once

// Writes the app's own icon into a freedesktop icon theme tree, from the same painter code the
// windows use: PNGs at the usual sizes and one scalable SVG.
#include <QString>
#include <span>

namespace tallyforge::desktop {

// The sizes of the PNG icons, in pixels.
std::span<const int> iconThemeSizes();

// The SVG of the icon on a `side` x `side` canvas (UTF-8 XML).
QByteArray appIconSVG(int side = 512);

// Writes <root>/hicolor/<n>x<n>/apps/<name>.png for every size and
// <root>/hicolor/scalable/apps/<name>.svg. Returns an empty string on success, otherwise what
// could not be written.
QString writeIconTheme(const QString& root, const QString& name);

}  // namespace tallyforge::desktop
