#pragma once

// The named text styles of the main window and its windows, in device-independent pixels, and the
// faces behind the "rounded", "monospaced" and "monospaced digits" variants. One table; a view
// names a style, never a pixel size (explicit point sizes the layouts give, such as a 30 pt title,
// go through `sizedFont`).
#include <QFont>

namespace tallyforge::look {

enum class TextStyle { body, callout, caption, caption2, headline, title3 };

enum class FontDesign {
    standard,    // Inter
    rounded,     // Comfortaa
    monospaced,  // JetBrains Mono
};

struct FontOptions {
    QFont::Weight weight = QFont::Normal;  // the style's own weight when left Normal
    FontDesign design = FontDesign::standard;
    bool monospacedDigits = false;  // equal-width digits (a tabular face)
};

// The pixel size and default weight of a style.
double pixelSize(TextStyle style);
QFont::Weight defaultWeight(TextStyle style);

// The font of a named style.
QFont styledFont(TextStyle style, FontOptions options = {});
// A font of an explicit size (the layouts' "30 pt bold rounded" and the like).
QFont sizedFont(double pixels, FontOptions options = {});

// The dashboard's caption faces: semibold labels, and numbers with equal-width digits.
QFont captionSemibold();
QFont captionDigits(QFont::Weight weight);

}  // namespace tallyforge::look
