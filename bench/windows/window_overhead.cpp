// CPU Tile Render and RAW CPU Decode with their themed benchmark window open and without any
// window, alternating, in one process. Prints one line per measurement:
//   <benchmark> <window|none> <score>
// then "ui <benchmark> <window|none> <ms>": the processor time this (the interface) thread spent
// per 50 ms of that measurement: copying each frame's changes to the window and handing them to
// the display, and the badge's spinner (the frames themselves are drawn on the window's painting
// thread). Before the rounds, "paint <motif> ..." lines give each motif's redraw alone.
// Usage: window_overhead SECONDS ROUNDS (on a display: QT_QPA_PLATFORM=xcb under Xvfb).
#include <sched.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "assets/embedded_fonts.h"
#include "platform/uuid.h"
#include "windows/themed_motifs.h"
#include "windows/window_presenter.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/raw_cpu_decode.h"

using namespace tallyforge;

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Measurement {
    BenchmarkOutcome outcome;
    double uiMillisecondsPerTick = 0;  // this thread's processor time per 50 ms of the run
};

// TALLYFORGE_BENCH_DECORATION=idle: while a window is open this thread runs in the idle class, so
// it draws only when no worker wants a processor; what remains of the overhead then is not the
// interface thread's time (the X server's, the caches'). Leaving the idle class needs root or
// CAP_SYS_NICE.
bool decorationYields() {
    const char* mode = std::getenv("TALLYFORGE_BENCH_DECORATION");
    return mode != nullptr && std::string(mode) == "idle";
}

bool setThisThreadPolicy(int policy) {
    const sched_param none{};
    if (sched_setscheduler(0, policy, &none) == 0) return true;
    std::perror("window_overhead: sched_setscheduler");
    return false;
}

// Runs the workload on a worker while this thread's event loop keeps the window animating.
Measurement measure(const std::function<BenchmarkOutcome(std::stop_token)>& workload) {
    Measurement measurement;
    std::atomic<bool> done{false};
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadSeconds();
    std::jthread worker([&](std::stop_token stop) {
        measurement.outcome = workload(stop);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(20);
    loop.exec();
    worker.join();
    const double ticks = static_cast<double>(wall.nsecsElapsed()) / 50e6;
    measurement.uiMillisecondsPerTick = (threadSeconds() - cpuBefore) * 1e3 / std::max(ticks, 1.0);
    return measurement;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 8.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);
    assets::registerEmbeddedFonts();
    auto presenter = windows::makeWindowPresenter();
    const std::pair<BenchmarkID, std::function<BenchmarkOutcome(std::stop_token)>> benchmarks[] = {
        {BenchmarkID::cineTile,
         [seconds](std::stop_token s) { return BenchmarkRunner::runCineTile(s, seconds); }},
        {BenchmarkID::rawCPUDecode,
         [seconds](std::stop_token s) { return BenchmarkRunner::runRawCPUDecode(s, seconds); }},
    };
    // What one redraw of each themed motif costs this thread, independent of other load: the
    // window's share of one processor is this over the 50 ms period. Best of a few batches, so
    // other load on the machine shows as little as it can.
    const std::pair<BenchmarkID, const char*> motifs[] = {
        {BenchmarkID::cpuFloating, "cpu"},
        {BenchmarkID::memoryStream, "memory"},
        {BenchmarkID::cineTile, "tiles"},
        {BenchmarkID::metalCompute, "computeField"},
        {BenchmarkID::rawCPUDecode, "raw"},
        {BenchmarkID::ssdSequential, "sequentialStorage"},
        {BenchmarkID::ssdRealSpeed, "realSpeedStorage"},
        {BenchmarkID::ssdRandom, "randomStorage"},
    };
    // "whole" draws each shape in one call, "bands" (what the window does) cuts the tall ones into
    // bands that stay on this thread.
    for (const auto& [id, motif] : motifs) {
        double best[2] = {1e9, 1e9};
        for (const windows::ShapeDrawing drawing :
             {windows::ShapeDrawing::whole, windows::ShapeDrawing::bands}) {
            QImage canvas(960, 540, QImage::Format_ARGB32_Premultiplied);
            double& fastest = best[drawing == windows::ShapeDrawing::bands ? 1 : 0];
            for (int batch = 0; batch < 5; ++batch) {
                QElapsedTimer timer;
                timer.start();
                constexpr int framesPerBatch = 100;
                for (int i = 0; i < framesPerBatch; ++i) {
                    QPainter painter(&canvas);
                    const double t = 1'800'000'000.0 + (batch * framesPerBatch + i) * 0.05;
                    windows::drawThemedAnimation(painter, id, QSizeF(960, 540), t, drawing);
                }
                fastest = std::min(fastest, static_cast<double>(timer.nsecsElapsed()) / 1e6 / framesPerBatch);
            }
        }
        std::printf("paint %-17s %-13s whole %.3f ms, bands %.3f ms per redraw (%.2f %% of one processor)\n",
                    motif, std::string(rawValue(id)).c_str(), best[0], best[1], best[1] / 50.0 * 100.0);
    }
    std::fflush(stdout);
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [id, workload] : benchmarks) {
            // Alternate which condition goes first, so a drifting machine favours neither.
            for (int k = 0; k < 2; ++k) {
                const bool withWindow = (k == 0) == (round % 2 == 0);
                std::unique_ptr<BenchmarkWindow> window;
                if (withWindow) {
                    BenchmarkWindowRequest request;
                    request.benchmarkID = id;
                    request.request = {makeUuidV4(), seconds, 1};
                    request.title = "Tallyforge - " + std::string(title(id));
                    request.liveUpdate = [](const VisualBenchmarkLiveStats&) {};
                    window = presenter->present(std::move(request));
                }
                const bool yielded = window && decorationYields() && setThisThreadPolicy(SCHED_IDLE);
                const Measurement measured = measure(workload);
                if (yielded && !setThisThreadPolicy(SCHED_OTHER)) return 1;
                if (window) {
                    window->setCompleted(true);
                    window->close();
                    window.reset();
                }
                const std::string name(rawValue(id));
                const char* condition = withWindow ? "window" : "none";
                std::printf("%s %s %.3f\n", name.c_str(), condition, measured.outcome.score);
                std::printf("ui %s %s %.3f ms per 50 ms\n", name.c_str(), condition,
                            measured.uiMillisecondsPerTick);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
