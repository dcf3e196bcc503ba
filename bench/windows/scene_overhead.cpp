// GPU Visual Tour in its window against the same draws rendered off screen, on the same device in
// one process, alternating. Prints one line per measurement:
//   <window|offscreen> <fps> <score> <frames> <width>x<height>
// Usage: scene_overhead SECONDS ROUNDS (on a display: QT_QPA_PLATFORM=xcb under Xvfb).
// TALLYFORGE_BENCH_FPS=N paces both loops to N frames a second instead of the tour's 120 (0: as
// fast as they go), so on a device faster than 120 the loop's own cost shows.
#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "assets/embedded_fonts.h"
#include "platform/uuid.h"
#include "windows/animation_window_controller.h"
#include "workloads/gpu/visual_tour.h"

using namespace tallyforge;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* paced = std::getenv("TALLYFORGE_BENCH_FPS");
    const double framesPerSecond = paced != nullptr ? std::atof(paced) : 120.0;
    QApplication app(argc, argv);
    assets::registerEmbeddedFonts();
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool windowed = (k == 0) == (round % 2 == 0);
            BenchmarkOutcome outcome;
            std::int64_t frames = 0;
            int width = 960, height = 540;
            if (windowed) {
                std::optional<BenchmarkOutcome> got;
                QEventLoop loop;
                windows::BenchmarkAnimationWindowController controller(
                    BenchmarkID::metalVisual, {makeUuidV4(), seconds, 2},
                    [](const VisualBenchmarkLiveStats&) {}, OutcomeCallback([&](const BenchmarkOutcome& o) {
                        got = o;
                        loop.quit();
                    }),
                    {.reportSetupFailures = true, .framesPerSecond = framesPerSecond});
                controller.show();
                loop.exec();
                outcome = *got;
                frames = controller.view()->sceneView()->coordinator().frames();
                width = controller.view()->sceneView()->width();
                height = controller.view()->sceneView()->height();
                controller.setCompleted(true);
                controller.close();
            } else {
                std::stop_source never;
                outcome = BenchmarkRunner::detail::runVisualTourOffscreenWith(never.get_token(), seconds, 2,
                                                                              {960, 540}, framesPerSecond);
                const std::string detail = outcome.detail;
                frames = std::atoll(detail.c_str() + detail.find("with ") + 5);
            }
            if (outcome.status != OutcomeStatus::ok) {
                std::fprintf(stderr, "%s\n", outcome.detail.c_str());
                return 1;
            }
            std::printf("%s %.3f %.2f %lld %dx%d\n", windowed ? "window" : "offscreen",
                        static_cast<double>(frames) / outcome.duration, outcome.score,
                        static_cast<long long>(frames), width, height);
            std::fflush(stdout);
        }
    }
    return 0;
}
