/*
 * Renders the scene into an off-screen image at a paced rate until the coordinator delivers an
 * outcome. The device and the image come first, and a failure of either returns before anything is
 * drawn. After that each turn of the loop looks for a stop, sleeps as the pacer asks, draws one
 * frame and checks it for an error.
 */
#include "workloads/gpu/visual_tour.h"

#include <optional>
#include <thread>

#include "platform/counters_board.h"
#include "platform/unit_timings.h"
#include "platform/uuid.h"
#include "workloads/gpu/frame_pacer.h"
#include "workloads/gpu/scene_renderer.h"

namespace tallyforge::BenchmarkRunner {

// Caps the default run at about 2400 frames over its 20 seconds; workload 2 makes each frame 6
// draws.
inline constexpr double visualTourFramesPerSecond = 120.0;

BenchmarkOutcome runVisualTourOffscreen(std::stop_token stop) {
    return detail::runVisualTourOffscreenWith(std::move(stop), visualTourSeconds, visualTourWorkload,
                                              visualTourOffscreenExtent, visualTourFramesPerSecond);
}

namespace detail {

BenchmarkOutcome runVisualTourOffscreenWith(std::stop_token stop, double seconds, int workload,
                                            gpu::SceneExtent extent, double framesPerSecond,
                                            const gpu::MetalBenchmarkSceneCoordinator::LiveUpdate& liveUpdate,
                                            const char* loaderName) {
    auto device = gpu::GpuDevice::openDefault(loaderName);
    if (!device) return BenchmarkOutcome::skipped("No Vulkan device is available on this machine.");
    auto target = gpu::OffscreenSceneTarget::make(*device, extent);
    if (!target) {
        return BenchmarkOutcome::failed("The visual benchmark could not start: " + target.error().text() +
                                        ".");
    }

    // Filled by the completion callback from within draw(), which ends the loop below. It is
    // declared before the coordinator because the callback holds a reference to it.
    std::optional<BenchmarkOutcome> outcome;
    gpu::MetalBenchmarkSceneCoordinator coordinator(
        {makeUuidV4(), seconds, workload}, liveUpdate, [&outcome](const BenchmarkOutcome& o) { outcome = o; },
        gpu::MetalBenchmarkSceneCoordinator::systemWallSeconds, gpu::SceneFrames::offScreen);
    coordinator.attach(target->get());
    // The pass's board counts the frames, its timings keep their times.
    coordinator.observe(currentCountersBoard(), openUnitTiming("frame", UnitTimingKind::shownFrame));
    gpu::FramePacer pacer(framesPerSecond);
    while (!outcome) {
        if (stop.stop_requested()) return BenchmarkOutcome::failed("Run stopped by the user.");
        std::this_thread::sleep_for(pacer.wait(gpu::FramePacer::Clock::now()));
        pacer.started(gpu::FramePacer::Clock::now());
        coordinator.draw();
        // Checked before the loop condition, so an error wins over an outcome delivered by the
        // same draw.
        if (coordinator.lastError()) {
            return BenchmarkOutcome::failed("The visual benchmark stopped: " + *coordinator.lastError() +
                                            ".");
        }
    }
    return *outcome;
}

}  // namespace detail
}  // namespace tallyforge::BenchmarkRunner
