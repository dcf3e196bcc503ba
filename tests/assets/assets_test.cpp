/*
 * Checks the embedded assets through what Qt makes of them: registered font families, measured
 * digit widths, glyphs the icon font can draw, and pixels of the rendered app icon. The font tests
 * each call registerEmbeddedFonts() themselves before they look up a family, so none of them
 * depends on another having run first.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <set>
#include <string>

#include "assets/app_icon.h"
#include "assets/embedded_fonts.h"
#include "assets/symbol_icons.h"

namespace tallyforge::assets {
namespace {

TEST(EmbeddedFonts, EveryFamilyIsRegisteredFromTheResources) {
    ASSERT_TRUE(registerEmbeddedFonts());
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {textFamily(), roundedFamily(), monospacedFamily(), symbolFamily(),
                                  tabularTextFamily(), tabularRoundedFamily()}) {
        EXPECT_TRUE(families.contains(family)) << family.toStdString();
    }
}

// The tabular faces exist so that a running clock or a score does not jitter as digits change.
TEST(EmbeddedFonts, TabularFacesGiveEveryDigitOneWidthAndKeepTheirLetters) {
    ASSERT_TRUE(registerEmbeddedFonts());
    for (const QString& family : {tabularTextFamily(), tabularRoundedFamily()}) {
        // Bold is measured as well as regular, because digit widths that agree in one weight say
        // nothing about the other.
        for (const bool bold : {false, true}) {
            QFont font(family);
            font.setPixelSize(100);
            font.setBold(bold);
            const QFontMetricsF metrics(font);
            const double one = metrics.horizontalAdvance(QChar('1'));
            for (char digit = '0'; digit <= '9'; ++digit) {
                EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QChar(digit)), one)
                    << family.toStdString() << digit;
            }
            // Unequal letters show that only the digits share a width; a fully monospaced face
            // would pass the digit loop but fail here.
            EXPECT_NE(metrics.horizontalAdvance(QChar('i')), metrics.horizontalAdvance(QChar('W')));
        }
    }
    // The source faces keep their proportional digits.
    QFont proportional(textFamily());
    proportional.setPixelSize(100);
    EXPECT_NE(QFontMetricsF(proportional).horizontalAdvance(QChar('1')),
              QFontMetricsF(proportional).horizontalAdvance(QChar('0')));
}

TEST(SymbolIcons, EveryNameHasAGlyphThatTheIconFontDraws) {
    ASSERT_TRUE(registerEmbeddedFonts());
    const QRawFont raw = QRawFont::fromFont(symbolFont(24));
    ASSERT_TRUE(raw.isValid());
    std::set<std::string> seen;
    for (std::string_view name : symbolNames()) {
        // insert() reports false in second for a name already in the set, which is how a duplicate
        // entry is caught.
        EXPECT_TRUE(seen.insert(std::string(name)).second) << "listed twice: " << name;
        const auto glyph = symbolGlyph(name);
        ASSERT_TRUE(glyph.has_value()) << name;
        // The cast selects the overload that takes a full code point, so a glyph beyond 16 bits is
        // not cut short.
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(*glyph))) << name;
    }
    EXPECT_FALSE(symbolGlyph("no.such.symbol").has_value());
}

TEST(AppIcon, FillsItsTileAndLeavesTheCornersClear) {
    const QImage image = appIconImage(128);
    ASSERT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(64, 20)), 255);
    // The needle's hub is drawn in the light needle colour.
    const QRgb hubRing = image.pixel(64 + 5, 64 + 6);
    // The sampled pixel (69, 70) lies about 8 pixels from the centre (64, 64). The three channels
    // must add up to more than 450 of 765, an average above 150, so small changes of shade still
    // pass.
    EXPECT_GT(qRed(hubRing) + qGreen(hubRing) + qBlue(hubRing), 3 * 150);
}

}  // namespace
}  // namespace tallyforge::assets
