// CPU Tile Render and RAW CPU Decode with their themed benchmark window open and without any
// window, alternating, in one process. Prints one line per measurement:
//   <benchmark> <window|none> <score>
// Usage: window_overhead SECONDS ROUNDS (on a display: QT_QPA_PLATFORM=xcb under Xvfb).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "assets/embedded_fonts.h"
#include "platform/uuid.h"
#include "windows/themed_motifs.h"
#include "windows/window_presenter.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/raw_cpu_decode.h"

using namespace tallyforge;

namespace {

// Runs the workload on a worker while this thread's event loop keeps the window animating.
BenchmarkOutcome measure(const std::function<BenchmarkOutcome(std::stop_token)>& workload) {
    BenchmarkOutcome outcome;
    std::atomic<bool> done{false};
    std::jthread worker([&](std::stop_token stop) {
        outcome = workload(stop);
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
    return outcome;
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
    // What one redraw of each themed window costs this thread, independent of other load: the
    // window's share of one processor is this over the 50 ms period.
    for (const BenchmarkID id : {BenchmarkID::cineTile, BenchmarkID::rawCPUDecode}) {
        QImage canvas(960, 540, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        constexpr int frames = 200;
        for (int i = 0; i < frames; ++i) {
            QPainter painter(&canvas);
            windows::drawThemedAnimation(painter, id, QSizeF(960, 540), 1'800'000'000.0 + i * 0.05);
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
        std::printf("paint %s %.3f ms per redraw, %.2f %% of one processor\n",
                    std::string(rawValue(id)).c_str(), ms, ms / 50.0 * 100.0);
    }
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
                const BenchmarkOutcome outcome = measure(workload);
                if (window) {
                    window->setCompleted(true);
                    window->close();
                    window.reset();
                }
                std::printf("%s %s %.3f\n", std::string(rawValue(id)).c_str(), withWindow ? "window" : "none",
                            outcome.score);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
