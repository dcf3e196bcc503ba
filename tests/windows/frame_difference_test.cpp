/*
 * Pins down how changedRegion compares two frames: differences are found in blocks of 32 by 16
 * device pixels, and the result is given in points, that is device pixels divided by the image's
 * ratio. Each test paints single pixels into a copy of a plain canvas and checks the region
 * returned. Frames that differ in size, ratio or format yield the whole new frame instead.
 */
#include "windows/frame_difference.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tallyforge::windows {
namespace {

QImage canvas(QSize pixels, double ratio = 1) {
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The region must cover every changed pixel (a pixel left out stays stale on screen) and keep to
// the blocks around the changes.
TEST(FrameDifference, CoversEveryChangedPixelAndLittleElse) {
    struct Case {
        const char* name;
        QSize pixels;
        double ratio;
        std::vector<QPoint> changedPixels;
        QRect expected;  // the region's bounding rectangle, in points
    };
    // Block edges are rounded outward to whole points: at ratio 1.5, pixel (40, 20) lies in the
    // block x 32 to 64, y 16 to 32, which is 21.33 to 42.67 by 10.67 to 21.33 points, hence {21,
    // 10, 22, 12}.
    const Case cases[] = {
        {"nothing changed", {200, 100}, 1, {}, {}},
        {"one pixel", {200, 100}, 1, {{40, 20}}, {32, 16, 32, 16}},
        {"last partial block at right and bottom", {200, 100}, 1, {{199, 99}}, {192, 96, 8, 4}},
        {"two pixels far apart", {200, 100}, 1, {{0, 0}, {199, 99}}, {0, 0, 200, 100}},
        {"a run of blocks in one band", {200, 100}, 1, {{33, 5}, {70, 10}, {100, 12}}, {32, 0, 96, 16}},
        {"at twice the density, in points", {200, 100}, 2, {{65, 33}}, {32, 16, 16, 8}},
        {"at a ratio that does not divide the blocks", {200, 100}, 1.5, {{40, 20}}, {21, 10, 22, 12}},
    };
    for (const Case& c : cases) {
        const QImage before = canvas(c.pixels, c.ratio);
        QImage after = before.copy();
        for (const QPoint pixel : c.changedPixels) after.setPixel(pixel, qRgb(255, 0, 0));
        const QRegion changed = changedRegion(before, after);
        EXPECT_EQ(changed.boundingRect(), c.expected) << c.name;
        // The bounding rectangle would hide a hole in the region, so each changed pixel is also
        // looked up.
        for (const QPoint pixel : c.changedPixels) {
            const QPoint point(static_cast<int>(pixel.x() / c.ratio), static_cast<int>(pixel.y() / c.ratio));
            EXPECT_TRUE(changed.contains(point)) << c.name;
        }
    }
}

TEST(FrameDifference, TwoBlocksApartInOneBandAreTwoRectangles) {
    const QImage before = canvas({320, 32});
    QImage after = before.copy();
    after.setPixel(5, 5, qRgb(0, 255, 0));
    after.setPixel(300, 5, qRgb(0, 255, 0));
    // Comparing whole regions proves that the unchanged gap from x = 32 to 287 is left out.
    EXPECT_EQ(changedRegion(before, after), QRegion(0, 0, 32, 16) + QRegion(288, 0, 32, 16));
}

TEST(FrameDifference, FramesThatCannotBeComparedChangeEverywhere) {
    const QImage after = canvas({200, 100}, 2);
    const QRegion whole(0, 0, 100, 50);
    EXPECT_EQ(changedRegion(QImage(), after), whole) << "no frame before";
    EXPECT_EQ(changedRegion(canvas({200, 102}, 2), after), whole) << "another size";
    EXPECT_EQ(changedRegion(canvas({200, 100}, 1), after), whole) << "another ratio";
    EXPECT_EQ(changedRegion(canvas({200, 100}, 2).convertToFormat(QImage::Format_ARGB32), after), whole)
        << "another format";
}

}  // namespace
}  // namespace tallyforge::windows
