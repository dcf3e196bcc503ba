#include "windows/themed_frame_painter.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <QPainter>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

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
        ThemedFramePainter painter(id, [&] { ++frames; });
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
        for (const long thread : added) idle = idle || sched_getscheduler(static_cast<pid_t>(thread)) == SCHED_IDLE;
        EXPECT_TRUE(idle) << rawValue(id);
    }
}

TEST(ThemedFramePainter, EndsItsThreadWhenDestroyedEvenWithARequestPending) {
    const std::size_t before = threadIds().size();
    {
        ThemedFramePainter painter(B::cineTile, [] {});
        for (int i = 0; i < 20; ++i) painter.request(QSize(960, 540), 1, 1'800'000'000.0 + i * 0.05);
    }
    EXPECT_EQ(threadIds().size(), before);
}

}  // namespace
}  // namespace tallyforge::windows
