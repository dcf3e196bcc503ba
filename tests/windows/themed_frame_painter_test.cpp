#include "windows/themed_frame_painter.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <QPainter>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "windows/themed_motifs.h"

namespace tallyforge::windows {
namespace {

using B = BenchmarkID;
using namespace std::chrono_literals;

std::set<long> threadIds() {
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

QImage drawnHere(B id, QSize size, double ratio, double t) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);  // shows through wherever the frame were not opaque
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    drawThemedAnimation(painter, id, QSizeF(size), t);
    return image;
}

// A frame drawn on the painting thread is the frame the interface thread would draw, for the
// newest request, for every motif; and the thread runs only where nothing else wants the processor.
TEST(ThemedFramePainter, DrawsTheNewestRequestOnAnIdleThreadAsTheWindowWould) {
    const QSize size(480, 270);
    for (const B id : {B::cpuFloating, B::memoryStream, B::cineTile, B::metalCompute, B::rawCPUDecode,
                       B::ssdSequential, B::ssdRealSpeed, B::ssdRandom}) {
        const std::set<long> before = threadIds();
        std::atomic<int> frames{0};
        ThemedFramePainter painter(id, [&](const QRegion&) { ++frames; });
        EXPECT_FALSE(painter.newest(size, 1).has_value());
        painter.request(size, 2, 1'800'000'010.0);
        for (int i = 0; i < 500 && frames == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_GT(frames, 0) << rawValue(id);
        EXPECT_FALSE(painter.newest(size, 1).has_value()) << "drawn at another ratio";
        const auto frame = painter.newest(size, 2);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  drawnHere(id, size, 2, 1'800'000'010.0))
            << rawValue(id);

        std::set<long> added;
        for (const long thread : threadIds())
            if (!before.contains(thread)) added.insert(thread);
        bool idle = false;
        for (const long thread : added)
            idle = idle || sched_getscheduler(static_cast<pid_t>(thread)) == SCHED_IDLE;
        EXPECT_TRUE(idle) << rawValue(id);
    }
}

// The window repaints only the region each frame reports, so it must hold every pixel the frame
// changed: the first frame of a size is new everywhere, the next one differs where RAW CPU Decode's
// tiles moved (a fraction of the canvas, or the copy saves nothing).
TEST(ThemedFramePainter, ReportsWhereEachFrameDiffersFromTheOneBefore) {
    const QSize size(960, 540);
    const double t0 = 1'800'000'010.0, t1 = t0 + 0.05;
    std::mutex mutex;
    std::vector<QRegion> reported;
    ThemedFramePainter painter(B::rawCPUDecode, [&](const QRegion& changed) {
        std::lock_guard lock(mutex);
        reported.push_back(changed);
    });
    const auto waitFor = [&](std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (reported.size() >= count) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    painter.request(size, 1, t0);
    ASSERT_TRUE(waitFor(1));
    painter.request(size, 1, t0);
    painter.request(size, 1, t1);  // replaces the equal frame not yet begun, or follows it unreported
    ASSERT_TRUE(waitFor(2));
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(reported.size(), 2u) << "an equal frame is not reported";
    EXPECT_EQ(reported[0], QRegion(0, 0, 960, 540));

    const QImage before = drawnHere(B::rawCPUDecode, size, 1, t0);
    const QImage after = drawnHere(B::rawCPUDecode, size, 1, t1);
    int changedPixels = 0, covered = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            ++changedPixels;
            covered += reported[1].contains(QPoint(x, y)) ? 1 : 0;
        }
    }
    ASSERT_GT(changedPixels, 0);
    EXPECT_EQ(covered, changedPixels);
    long area = 0;
    for (const QRect& rect : reported[1]) area += static_cast<long>(rect.width()) * rect.height();
    EXPECT_LT(area, 960L * 540 / 3);
}

TEST(ThemedFramePainter, EndsItsThreadWhenDestroyedEvenWithARequestPending) {
    const std::size_t before = threadIds().size();
    {
        ThemedFramePainter painter(B::cineTile, [](const QRegion&) {});
        for (int i = 0; i < 20; ++i) painter.request(QSize(960, 540), 1, 1'800'000'000.0 + i * 0.05);
    }
    EXPECT_EQ(threadIds().size(), before);
}

}  // namespace
}  // namespace tallyforge::windows
