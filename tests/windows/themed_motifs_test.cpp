#include <gtest/gtest.h>

#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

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

QImage frame(BenchmarkID id, QSize size, double t, ShapeDrawing drawing = ShapeDrawing::bands) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    drawThemedAnimation(painter, id, QSizeF(size), t, drawing);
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

// Largest difference of any channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest =
                std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

constexpr double instants[] = {1'800'000'000.0, 1'800'000'000.35, 1'800'000'007.77, 1'800'000'123.05};
constexpr QSize canvases[] = {{960, 540}, {641, 377}};

class BandedFrames : public ::testing::TestWithParam<BenchmarkID> {};

TEST_P(BandedFrames, EqualDrawingEachShapeWhole) {
    const BenchmarkID id = GetParam();
    // Filled and outlined shapes cut on whole rows keep every pixel's coverage. A slanted line
    // clipped to a band is rasterized by Qt's general stroker instead of its line rasterizer:
    // its antialiased edge pixels may differ by a few levels of 255 (at most 4 at these sizes and
    // instants, on the faint seek lines and the needle; every other pixel is equal).
    const ThemedMotif motif = motifFor(id);
    const int allowed = motif == ThemedMotif::randomStorage || motif == ThemedMotif::realSpeedStorage ? 5 : 0;
    for (const QSize size : canvases) {
        for (const double t : instants) {
            EXPECT_LE(largestDifference(frame(id, size, t), frame(id, size, t, ShapeDrawing::whole)), allowed)
                << size.width() << " x " << size.height() << " at " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllBenchmarks, BandedFrames, ::testing::ValuesIn(allBenchmarkIDs),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// How often each of Qt's pooled threads (named "Thread (pooled)") has been switched to, by
// thread id: a thread that appears or whose count grows has run a task.
std::map<QString, long> pooledThreadSwitches() {
    std::map<QString, long> switches;
    const QString tasks = "/proc/self/task/";
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled")) continue;
        QFile status(tasks + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        long count = 0;
        for (const QByteArray& field : status.readAll().split('\n')) {
            if (field.contains("ctxt_switches"))
                count += field.mid(field.indexOf(':') + 1).trimmed().toLong();
        }
        switches[tid] = count;
    }
    return switches;
}

bool wakesThePool(const std::function<void()>& paint) {
    const auto before = pooledThreadSwitches();
    paint();
    for (const auto& [tid, count] : pooledThreadSwitches()) {
        const auto found = before.find(tid);
        if (found == before.end() || found->second != count) return true;
    }
    return false;
}

TEST(BandedFrames, TheWholeDrawingWakesThePool) {
    // The check below can see the pool at work: one whole drawing of the RAW tiles does.
    EXPECT_TRUE(wakesThePool([] { frame(B::rawCPUDecode, {960, 540}, instants[0], ShapeDrawing::whole); }));
}

class BandsOnThePaintingThread : public ::testing::TestWithParam<BenchmarkID> {};

TEST_P(BandsOnThePaintingThread, HandNothingToThePool) {
    const BenchmarkID id = GetParam();
    for (const QSize size : canvases) {
        for (const double t : instants) {
            EXPECT_FALSE(wakesThePool([&] { frame(id, size, t); }))
                << rawValue(id) << " " << size.width() << " x " << size.height() << " at " << t;
        }
    }
}

// The compute field's rings and the gauge's dial are drawn whole (see drawComputeField).
INSTANTIATE_TEST_SUITE_P(MotifsWithoutRings, BandsOnThePaintingThread,
                         ::testing::Values(B::cpuInteger, B::memoryStream, B::cineTile, B::rawCPUDecode,
                                           B::ssdSequential, B::ssdRandom),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// A high-density screen (2 device pixels a point) and a painter already clipped by its caller:
// the bands are cut on device rows inside the caller's clip, with the pixels of the whole drawing.
TEST(BandedFrames, FollowTheDeviceScaleAndTheCallersClip) {
    const auto paint = [](ShapeDrawing drawing, bool clipped) {
        QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        if (clipped) painter.setClipRect(QRectF(100.5, 50, 300, 200));
        drawThemedAnimation(painter, B::ssdSequential, QSizeF(640, 360), instants[2], drawing);
        return image;
    };
    for (const bool clipped : {false, true}) {
        const QImage whole = paint(ShapeDrawing::whole, clipped);
        EXPECT_EQ(largestDifference(paint(ShapeDrawing::bands, clipped), whole), 0) << clipped;
        EXPECT_FALSE(wakesThePool([&] { paint(ShapeDrawing::bands, clipped); })) << clipped;
    }
    EXPECT_EQ(paint(ShapeDrawing::whole, true).pixel(20, 20), QColor(Qt::magenta).rgba());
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

// The view repaints only where a frame differs from the one before, so after a run of frames the
// window's pixels must still be the newest frame everywhere (what the backing store holds is what
// the window system was handed).
TEST(ThemedAnimationView, PaintingOnlyTheChangesLeavesTheWindowShowingTheNewestFrame) {
    double now = 1'800'000'042.0;
    ThemedBenchmarkAnimationView view(B::rawCPUDecode);
    view.setClock([&] { return now; });
    view.resize(640, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    if (view.devicePixelRatioF() != 1) GTEST_SKIP() << "compares pixels at one pixel a point";
    for (int step = 0; step < 8; ++step) {
        now += 0.37;
        QTest::qWait(120);
    }
    QTest::qWait(400);  // the last frame drawn and painted

    QPaintDevice* device = view.backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const QImage shown = static_cast<QImage*>(device)->copy(0, 0, 640, 360);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              frame(B::rawCPUDecode, {640, 360}, now));
}

}  // namespace
}  // namespace tallyforge::windows
