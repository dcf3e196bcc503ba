/*
 * Checks which font each text style and option set yields. The table test covers size, weight and
 * the default family per style, and the second test covers the options that switch family or
 * override the weight.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "look/text_styles.h"

namespace tallyforge::look {
namespace {

struct StyleCase {
    TextStyle style;
    double pixels;
    QFont::Weight weight;
};

class TextStyleTable : public ::testing::TestWithParam<StyleCase> {};

TEST_P(TextStyleTable, GivesItsSizeAndWeightInTheEmbeddedFace) {
    const auto& [style, pixels, weight] = GetParam();
    const QFont font = styledFont(style);
    EXPECT_EQ(font.pixelSize(), pixels);
    EXPECT_EQ(font.weight(), weight);
    // QFont holds only what was asked for, while QFontInfo names the family that was matched, so a
    // face that failed to load shows up here as a fallback.
    EXPECT_EQ(QFontInfo(font).family(), "Tallyforge Inter");
}

// caption and caption2 share 10 px and differ only in weight, as body and headline do at 13 px.
INSTANTIATE_TEST_SUITE_P(Styles, TextStyleTable,
                         ::testing::Values(StyleCase{TextStyle::body, 13, QFont::Normal},
                                           StyleCase{TextStyle::callout, 12, QFont::Normal},
                                           StyleCase{TextStyle::caption, 10, QFont::Normal},
                                           StyleCase{TextStyle::caption2, 10, QFont::Medium},
                                           StyleCase{TextStyle::headline, 13, QFont::DemiBold},
                                           StyleCase{TextStyle::title3, 15, QFont::Normal}));

TEST(TextStyles, DesignsAndDigitsPickTheirFaces) {
    EXPECT_EQ(QFontInfo(styledFont(TextStyle::caption, {.design = FontDesign::monospaced})).family(),
              "Tallyforge JetBrains Mono");
    EXPECT_EQ(QFontInfo(sizedFont(30, {.weight = QFont::Bold, .design = FontDesign::rounded})).family(),
              "Tallyforge Comfortaa");
    // Tabular digits are a family of their own, so design and digits together must select the
    // tabular cut of the rounded face.
    EXPECT_EQ(
        QFontInfo(
            sizedFont(28, {.weight = QFont::Bold, .design = FontDesign::rounded, .monospacedDigits = true}))
            .family(),
        "Tallyforge Comfortaa Tabular");
    EXPECT_EQ(QFontInfo(styledFont(TextStyle::caption, {.monospacedDigits = true})).family(),
              "Tallyforge Inter Tabular");
    // The option wins over the style's own weight, which is Normal for caption in the table above.
    EXPECT_EQ(styledFont(TextStyle::caption, {.weight = QFont::DemiBold}).weight(), QFont::DemiBold);
}

}  // namespace
}  // namespace tallyforge::look
