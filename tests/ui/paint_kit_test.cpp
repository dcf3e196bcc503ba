#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cctype>
#include <cmath>
#include <string>

#include "look/paint_kit.h"
#include "look/text_styles.h"

namespace tallyforge::look {
namespace {

struct FitCase {
    const char* name;
    double width;     // room, in pixels
    double minScale;  // smallest size allowed, as a share of the font's own
};

class ShrunkToFit : public ::testing::TestWithParam<FitCase> {};

// The fitted size is the largest that fits the room, never below the smallest allowed; a text that
// fits at no allowed size gets the smallest (and is elided where it is drawn).
TEST_P(ShrunkToFit, TakesTheLargestSizeThatFitsAndNoLessThanTheSmallestAllowed) {
    const FitCase& c = GetParam();
    const QFont font = styledFont(TextStyle::title3, {.weight = QFont::DemiBold});
    const QString text = QStringLiteral("Production Mix Multi-Core");
    const int full = font.pixelSize();
    const int smallest = static_cast<int>(std::ceil(full * c.minScale));
    const auto fits = [&](int pixels) {
        QFont sized = font;
        sized.setPixelSize(pixels);
        return QFontMetricsF(sized).horizontalAdvance(text) <= c.width;
    };
    int expected = full;
    while (expected > smallest && !fits(expected)) --expected;

    const QFont fitted = paint::shrunkToFit(font, text, c.width, c.minScale);
    EXPECT_EQ(fitted.pixelSize(), expected) << c.name;
    EXPECT_EQ(fitted.weight(), font.weight()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rooms, ShrunkToFit,
                         ::testing::Values(FitCase{"roomy", 1000, 0.8}, FitCase{"a little tight", 170, 0.6},
                                           FitCase{"tight", 140, 0.5},
                                           FitCase{"too tight for the floor", 40, 0.8},
                                           FitCase{"no shrinking allowed", 40, 1.0}),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Widths are whole pixels, so a layout built on them lands on the pixel grid.
TEST(PaintKit, TextWidthIsTheAdvanceRoundedUp) {
    const QFont font = styledFont(TextStyle::caption);
    for (const QString& text :
         {QStringLiteral("Tallyforge"), QStringLiteral("1,482 pts"), QStringLiteral("i")}) {
        const double advance = QFontMetricsF(font).horizontalAdvance(text);
        EXPECT_EQ(paint::textWidth(font, text), std::ceil(advance)) << text.toStdString();
    }
}

}  // namespace
}  // namespace tallyforge::look
