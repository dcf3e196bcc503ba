#include "cards/png_encoder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <random>

namespace tallyforge::cards {
namespace {

QImage decoded(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.convertToFormat(QImage::Format_RGB32);
}

struct Size {
    int width;
    int height;
};

class OpaquePNG : public ::testing::TestWithParam<Size> {};

// Noise makes every row differ from the one above, so the Up filter's byte arithmetic wraps in
// both directions; flat bands are what cards are mostly made of.
TEST_P(OpaquePNG, DecodesToExactlyThePixelsItWasGiven) {
    const auto [width, height] = GetParam();
    QImage image(width, height, QImage::Format_ARGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool band = (y / 4) % 2 == 0;
            image.setPixel(
                x, y, band ? qRgb(10, 12, 14) : qRgba(random() % 256, random() % 256, random() % 256, 255));
        }
    }
    const QByteArray png = encodeOpaquePNG(image);
    ASSERT_FALSE(png.isEmpty());
    const QImage back = decoded(png);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_TRUE(back == image.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpaquePNG,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{257, 33}, Size{1500, 40}));

TEST(OpaquePNGTest, ANullImageGivesNothing) {
    EXPECT_TRUE(encodeOpaquePNG(QImage()).isEmpty());
}

}  // namespace
}  // namespace tallyforge::cards
