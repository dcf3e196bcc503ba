#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "windows/themed_benchmark_animation_view.h"
#include "windows/themed_motifs.h"

namespace tallyforge::windows {
namespace {

using B = BenchmarkID;
using M = ThemedMotif;

TEST(ThemedMotifs, EveryBenchmarkHasItsMotif) {
    const std::pair<BenchmarkID, ThemedMotif> table[] = {
        {B::cpuInteger, M::cpu},
        {B::cpuFloating, M::cpu},
        {B::cpuCrypto, M::cpu},
        {B::memoryStream, M::memory},
        {B::cineTile, M::tiles},
        {B::metalVisual, M::computeField},
        {B::metalCompute, M::computeField},
        {B::openCLCompute, M::computeField},
        {B::rawCPUDecode, M::raw},
        {B::rawMetalDecode, M::raw},
        {B::ssdSequential, M::sequentialStorage},
        {B::ssdRealSpeed, M::realSpeedStorage},
        {B::ssdRandom, M::randomStorage},
    };
    ASSERT_EQ(std::size(table), benchmarkCount);
    for (const auto& [id, motif] : table) EXPECT_EQ(motifFor(id), motif) << rawValue(id);
}

QImage frame(BenchmarkID id, QSize size, double t) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    drawThemedAnimation(painter, id, QSizeF(size), t);
    return image;
}

class MotifFrames : public ::testing::TestWithParam<BenchmarkID> {};

TEST_P(MotifFrames, DependOnlyOnTheClockAndTheCanvas) {
    const BenchmarkID id = GetParam();
    const double t = 1'800'000'123.37;
    const QImage a = frame(id, {960, 540}, t);
    EXPECT_EQ(a, frame(id, {960, 540}, t));
    EXPECT_NE(a, frame(id, {960, 540}, t + 0.35)) << "the picture does not move";
    // The whole canvas is drawn: nothing of the fill beneath shows.
    EXPECT_NE(a.pixelColor(0, 0), QColor(Qt::magenta));
    EXPECT_NE(a.pixelColor(959, 539), QColor(Qt::magenta));
}

INSTANTIATE_TEST_SUITE_P(AllBenchmarks, MotifFrames, ::testing::ValuesIn(allBenchmarkIDs),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// Whether anything but the background was drawn in the column band [x0, x1).
bool drawnBetween(const QImage& image, int x0, int x1) {
    const QImage empty = [&] {
        QImage e(image.size(), image.format());
        QPainter p(&e);
        p.setRenderHint(QPainter::Antialiasing, true);
        drawBackground(p, QSizeF(image.size()));
        return e;
    }();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.pixel(x, y) != empty.pixel(x, y)) return true;
        }
    }
    return false;
}

TEST(ThemedMotifs, ANarrowCanvasScalesTheCoresAndRingsByItsWidth) {
    // 300 wide, 900 high: the cores and rings are sized by the width and stay inside it.
    const QImage cpu = frame(B::cpuInteger, {300, 900}, 1'800'000'000.5);
    EXPECT_TRUE(drawnBetween(cpu, 20, 280));
    const QImage field = frame(B::metalCompute, {300, 900}, 1'800'000'000.5);
    // The largest ring has radius 0.46 x 300 = 138 around x = 150: nothing beyond 12 px from
    // the edge but the particles' orbits, which are smaller still.
    EXPECT_FALSE(drawnBetween(field, 0, 8));
    EXPECT_FALSE(drawnBetween(field, 292, 300));
    EXPECT_TRUE(drawnBetween(field, 100, 200));
}

TEST(ThemedAnimationView, RedrawsFromItsClock) {
    ThemedBenchmarkAnimationView first(B::ssdRealSpeed), second(B::ssdRealSpeed);
    first.resize(640, 360);
    second.resize(640, 360);
    first.setClock([] { return 1'800'000'042.0; });
    second.setClock([] { return 1'800'000'042.0; });
    EXPECT_EQ(first.grab().toImage(), second.grab().toImage());
    second.setClock([] { return 1'800'000'043.0; });
    EXPECT_NE(first.grab().toImage(), second.grab().toImage());
}

}  // namespace
}  // namespace tallyforge::windows
