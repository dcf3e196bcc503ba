/*
 * Turns a named style and its options into a QFont: styledFont looks up the style's size and
 * weight, then sizedFont picks the family and builds the font.
 */
#include "look/text_styles.h"

#include <cmath>

#include "assets/embedded_fonts.h"

namespace tallyforge::look {

double pixelSize(TextStyle style) {
    switch (style) {
        case TextStyle::body:
            return 13;
        case TextStyle::callout:
            return 12;
        case TextStyle::caption:
        case TextStyle::caption2:
            return 10;
        case TextStyle::headline:
            return 13;
        case TextStyle::title3:
            return 15;
    }
    return 13;
}

QFont::Weight defaultWeight(TextStyle style) {
    switch (style) {
        case TextStyle::caption2:
            return QFont::Medium;
        case TextStyle::headline:
            return QFont::DemiBold;
        default:
            return QFont::Normal;
    }
}

QFont sizedFont(double pixels, FontOptions options) {
    // Comes before the family is chosen, so the embedded faces are registered by the time QFont
    // looks for them by name.
    assets::registerEmbeddedFonts();
    QString family;
    switch (options.design) {
        case FontDesign::standard:
            family = options.monospacedDigits ? assets::tabularTextFamily() : assets::textFamily();
            break;
        case FontDesign::rounded:
            family = options.monospacedDigits ? assets::tabularRoundedFamily() : assets::roundedFamily();
            break;
        case FontDesign::monospaced:
            family = assets::monospacedFamily();
            break;
    }
    QFont font(family);
    // Rounds to the nearest whole pixel, 12.5 becoming 13, and never below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(options.weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont styledFont(TextStyle style, FontOptions options) {
    // Normal stands for "not chosen", so asking for a Normal headline still gives DemiBold;
    // sizedFont called directly keeps Normal.
    if (options.weight == QFont::Normal) options.weight = defaultWeight(style);
    return sizedFont(pixelSize(style), options);
}

QFont captionSemibold() {
    return styledFont(TextStyle::caption, {.weight = QFont::DemiBold});
}

QFont captionDigits(QFont::Weight weight) {
    return styledFont(TextStyle::caption, {.weight = weight, .monospacedDigits = true});
}

}  // namespace tallyforge::look
