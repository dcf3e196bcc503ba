// Writes the benchmark windows' pictures into a folder: every themed motif, a themed window with
// its badge, and the fly-through scene at 2 s and 10 s rendered off screen at 960 x 540.
// Usage: window_shots DIR (on a display: QT_QPA_PLATFORM=xcb under Xvfb).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "assets/embedded_fonts.h"
#include "platform/uuid.h"
#include "windows/animation_window_controller.h"
#include "windows/themed_motifs.h"
#include "workloads/gpu/scene_renderer.h"

using namespace tallyforge;

// Each picture is saved as soon as it is drawn, so a later failure ends with status 1 but leaves
// the earlier pictures in the folder. A missing DIR argument ends with status 2 before Qt starts.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    assets::registerEmbeddedFonts();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    // Every motif is drawn at this one instant instead of the current time, so a run does not pick
    // a different animation phase by the clock.
    const double t = 1'800'000'000.8;
    const std::pair<BenchmarkID, const char*> motifs[] = {
        {BenchmarkID::cpuFloating, "motif-cpu"},
        {BenchmarkID::memoryStream, "motif-memory"},
        {BenchmarkID::cineTile, "motif-tiles"},
        {BenchmarkID::metalCompute, "motif-compute-field"},
        {BenchmarkID::rawCPUDecode, "motif-raw"},
        {BenchmarkID::ssdSequential, "motif-sequential-storage"},
        {BenchmarkID::ssdRealSpeed, "motif-real-speed"},
        {BenchmarkID::ssdRandom, "motif-random-storage"},
    };
    for (const auto& [id, name] : motifs) {
        QImage image(960, 540, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        windows::drawThemedAnimation(painter, id, QSizeF(960, 540), t);
        // Ending the painter finishes the drawing and releases the image before save reads its
        // pixels.
        painter.end();
        image.save(dir + "/" + name + ".png");
    }
    {
        // A portrait canvas, 360 wide and 640 high, shows how the motif lays itself out when
        // height exceeds width; the loop above covers only 960 x 540.
        QImage narrow(360, 640, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&narrow);
        windows::drawThemedAnimation(painter, BenchmarkID::metalCompute, QSizeF(360, 640), t);
        painter.end();
        narrow.save(dir + "/motif-compute-field-narrow.png");
    }
    {
        windows::BenchmarkAnimationWindowController controller(BenchmarkID::rawMetalDecode,
                                                               {makeUuidV4(), 18.0, 1});
        controller.show();
        // Waits with the event loop running until the window system exposes the window, and gives
        // false at the timeout, for example on a display that never maps it.
        if (!QTest::qWaitForWindowExposed(controller.window())) {
            std::fprintf(stderr, "the themed window was never shown\n");
            return 1;
        }
        // qWait keeps handling events, unlike a plain sleep, so the window can go on painting
        // before it is grabbed.
        QTest::qWait(200);
        controller.window()->grab().save(dir + "/window-themed-raw-metal-decode.png");
        controller.setCompleted(true);
        controller.close();
    }

    // The GPU part comes last, so a machine without a device still gets the motif and window
    // pictures, though the exit status is 1.
    auto device = gpu::GpuDevice::openDefault();
    if (!device) {
        std::fprintf(stderr, "no GPU device: %s\n", device.error().text().c_str());
        return 1;
    }
    auto target = gpu::OffscreenSceneTarget::make(*device, {960, 540});
    if (!target) {
        std::fprintf(stderr, "%s\n", target.error().text().c_str());
        return 1;
    }
    for (const double seconds : {2.0, 10.0}) {
        // The second value is the aspect ratio, 960 / 540 = 1.78, and must follow the target's
        // size; integer operands would give 1.
        const gpu::SceneUniforms draw{static_cast<float>(seconds), 960.0f / 540.0f, 2.0f, 0.0f};
        // The result is reversed from the calls around it: a value here is the error text, and an
        // empty result means success.
        if (auto failed = (*target)->render({&draw, 1})) {
            std::fprintf(stderr, "%s\n", failed->c_str());
            return 1;
        }
        auto pixels = (*target)->readPixels();
        if (!pixels) return 1;
        // B, G, R, A bytes are QImage's ARGB32 on a little-endian machine.
        QImage image(960, 540, QImage::Format_ARGB32);
        // The copy relies on both sides having the same layout: 960 x 4 = 3840 bytes a row without
        // padding, 2,073,600 bytes in all. Change the target's size and the image's size together.
        std::memcpy(image.bits(), pixels->data(), pixels->size());
        image.save(dir + QString("/scene-%1s.png").arg(static_cast<int>(seconds)));
    }
    std::printf("wrote %s\n", argv[1]);
    return 0;
}
