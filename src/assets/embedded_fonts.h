#pragma once

#include <QString>

namespace tallyforge::assets {

// Registers the embedded font files with Qt's font database. Call once after the
// QGuiApplication exists and before the first font is used; later calls do nothing.
// Returns false when a font could not be registered (a broken build), so callers can say so.
bool registerEmbeddedFonts();

// Family names of the embedded faces: "Tallyforge " + the source family, so no installed font
// of the same family (in whatever version) is drawn in their place.
QString textFamily();        // Inter
QString roundedFamily();     // Comfortaa, for the "rounded design" titles
QString monospacedFamily();  // JetBrains Mono
QString symbolFamily();      // Material Design Icons, only the glyphs of the symbol table
// The same text and rounded faces with every digit one width, for "monospaced digits"
// (Qt 6.4 cannot switch on a font's tabular-figures feature).
QString tabularTextFamily();     // Inter Tabular
QString tabularRoundedFamily();  // Comfortaa Tabular

}  // namespace tallyforge::assets
