/*
 * Turns a symbol name into a tinted glyph on a painter. A constant table pairs names with code
 * points; drawSymbol looks a name up through symbolGlyph, takes the icon font from symbolFont and
 * draws the glyph as one-character text. The embedded fonts are not registered here, so
 * registerEmbeddedFonts has to run first, or Qt substitutes another font for the icon family.
 */
#include "assets/symbol_icons.h"

#include <QPainter>
#include <QString>
#include <array>
#include <cassert>
#include <cmath>
#include <utility>

#include "assets/embedded_fonts.h"

namespace tallyforge::assets {

namespace {

// The name views a string literal, so it stays valid for the whole run and symbolNames can hand it
// out without copying the characters.
struct SymbolRow {
    std::string_view name;
    char32_t glyph;  // code point in Material Design Icons 1.6
};

// Each symbol name, with the nearest glyph of the icon set (the set's own name beside it).
constexpr std::array kSymbols{
    // benchmarks
    SymbolRow{"1.circle", 0xF3A6},                // numeric-1-box-outline
    SymbolRow{"cpu", 0xF61A},                     // chip
    SymbolRow{"hammer", 0xF5B7},                  // wrench
    SymbolRow{"memorychip", 0xF35B},              // memory
    SymbolRow{"cube.transparent", 0xF1A7},        // cube-outline
    SymbolRow{"sparkles", 0xF068},                // auto-fix
    SymbolRow{"bolt.horizontal", 0xF241},         // flash
    SymbolRow{"circle.hexagongrid", 0xF2D9},      // hexagon-outline
    SymbolRow{"film", 0xF22F},                    // film
    SymbolRow{"film.stack", 0xF230},              // filmstrip
    SymbolRow{"arrow.left.arrow.right", 0xF4E1},  // swap-horizontal
    SymbolRow{"speedometer", 0xF4C5},             // speedometer
    SymbolRow{"shuffle", 0xF49F},                 // shuffle-variant
    // categories
    SymbolRow{"gauge.with.dots.needle.bottom.50percent", 0xF29A},  // gauge
    SymbolRow{"display", 0xF379},                                  // monitor
    SymbolRow{"internaldrive", 0xF2CA},                            // harddisk
    // controls, states and panels
    SymbolRow{"play.fill", 0xF40A},                 // play
    SymbolRow{"scope", 0xF1A4},                     // crosshairs-gps
    SymbolRow{"stop.fill", 0xF4DB},                 // stop
    SymbolRow{"arrow.clockwise", 0xF450},           // refresh
    SymbolRow{"checkmark.seal", 0xF5E1},            // check-circle-outline
    SymbolRow{"checkmark.seal.fill", 0xF5E0},       // check-circle
    SymbolRow{"minus.circle", 0xF377},              // minus-circle-outline
    SymbolRow{"exclamationmark.triangle", 0xF02A},  // alert-outline
    SymbolRow{"square.and.arrow.down", 0xF1DA},     // download
    SymbolRow{"waveform.path.ecg", 0xF430},         // pulse
    SymbolRow{"desktopcomputer", 0xF1C4},           // desktop-mac
    SymbolRow{"chart.bar.xaxis", 0xF128},           // chart-bar
    SymbolRow{"terminal", 0xF18D},                  // console
    SymbolRow{"thermometer", 0xF50F},               // thermometer
    SymbolRow{"heart", 0xF2D1},                     // heart
    SymbolRow{"envelope", 0xF1F0},                  // email-outline
    SymbolRow{"questionmark.circle", 0xF625},       // help-circle-outline
};

}  // namespace

// A linear search for an exact, case-sensitive match. If a name stood in the table twice, the
// first row would win.
std::optional<char32_t> symbolGlyph(std::string_view name) {
    for (const auto& row : kSymbols) {
        if (row.name == name) return row.glyph;
    }
    return std::nullopt;
}

std::vector<std::string_view> symbolNames() {
    std::vector<std::string_view> names;
    names.reserve(kSymbols.size());
    for (const auto& row : kSymbols) names.push_back(row.name);
    return names;
}

// Rounds to whole pixels and keeps at least 1, because Qt rejects a pixel size of zero or less:
// 16.5 becomes 17 and 0.3 becomes 1.
QFont symbolFont(double pixelSize) {
    QFont font(symbolFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    // The code points lie in Unicode's private use area, where another font may hold an unrelated
    // picture, so Qt must not borrow a missing glyph elsewhere.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void drawSymbol(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color,
                double pixelSize) {
    const auto glyph = symbolGlyph(name);
    assert(glyph && "symbol name missing from the icon table");
    // With NDEBUG the assert above is gone, and this return keeps the empty optional from being
    // dereferenced.
    if (!glyph) return;
    const char32_t codePoint = *glyph;
    painter.save();
    painter.setFont(symbolFont(pixelSize));
    painter.setPen(color);
    // The length of 1 is needed because a single code point has no terminating zero.
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    painter.restore();
}

}  // namespace tallyforge::assets
