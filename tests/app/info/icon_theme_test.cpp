// The icon theme written for installing: the SVG draws the same picture as the PNGs and the
// windows, and a tree that cannot be written is reported, not half-written in silence.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cstdlib>

#include "assets/app_icon.h"
#include "icon_export.h"

namespace tallyforge::desktop {
namespace {

TEST(IconTheme, TheSVGDrawsTheSamePictureAsThePainterCode) {
    const int side = 256;
    QSvgRenderer renderer(appIconSVG());
    ASSERT_TRUE(renderer.isValid());
    QImage fromSVG(side, side, QImage::Format_ARGB32_Premultiplied);
    fromSVG.fill(Qt::transparent);
    {
        QPainter painter(&fromSVG);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    const QImage reference = assets::appIconImage(side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Edges may differ by antialiasing; a missing part (gradient, arc, needle) moves many pixels far.
    long long total = 0;
    int farOff = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QRgb a = fromSVG.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            const int difference = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                   std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            total += difference;
            if (difference > 96) ++farOff;
        }
    }
    EXPECT_LT(static_cast<double>(total) / (side * side * 4), 2.0);
    EXPECT_LT(farOff, side * side / 200) << "pixels far from the painter's picture";
}

TEST(IconTheme, WritesEverySizeAndReportsATreeItCannotWrite) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(writeIconTheme(root.path(), "app.test"), QString());
    for (int size : iconThemeSizes()) {
        const QImage png(root.filePath(QString("hicolor/%1x%1/apps/app.test.png").arg(size)));
        EXPECT_EQ(png.size(), QSize(size, size));
    }
    EXPECT_TRUE(QFile::exists(root.filePath("hicolor/scalable/apps/app.test.svg")));

    // "hicolor" is a file here, so no folder can be made under it.
    QTemporaryDir blocked;
    QFile file(blocked.filePath("hicolor"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_NE(writeIconTheme(blocked.path(), "app.test"), QString());
}

}  // namespace
}  // namespace tallyforge::desktop
