#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace tallyforge::assets {

// The symbol names the interface uses, mapped to glyphs of the embedded Material Design Icons
// font. Every name a view or card draws must be in the table: an unknown name is a programmer
// error that the icon test catches, never a silent blank.
std::optional<char32_t> symbolGlyph(std::string_view name);
// Every name of the table, in table order.
std::vector<std::string_view> symbolNames();

// The icon font at a pixel size (the design's points are device-independent pixels).
QFont symbolFont(double pixelSize);

// Draws the named symbol centred in `box`, tinted `color`, its glyph `pixelSize` high.
// An unknown name draws nothing and, in a debug build, aborts.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color,
                double pixelSize);

}  // namespace tallyforge::assets
