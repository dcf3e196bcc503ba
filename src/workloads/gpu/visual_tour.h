#pragma once

// GPU Visual Tour without a window: the same scene and frame loop, rendered into an image.
#include <functional>
#include <stop_token>

#include "model/records.h"
#include "workloads/gpu/device.h"
#include "workloads/gpu/scene_coordinator.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr double visualTourSeconds = 20.0;
inline constexpr int visualTourWorkload = 2;
inline constexpr gpu::SceneExtent visualTourOffscreenExtent{960, 540};

// Skipped "No Vulkan device is available on this machine." without a device; failed at once, naming
// what could not be made, when the shader, pipeline or image cannot be built; failed when a
// frame cannot be submitted or the run is stopped; otherwise the scene's outcome.
BenchmarkOutcome runVisualTourOffscreen(std::stop_token stop);

namespace detail {

// The whole run with its sizes and clock as parameters. Frames are paced to at most
// `framesPerSecond` (0: unpaced).
BenchmarkOutcome runVisualTourOffscreenWith(
    std::stop_token stop, double seconds, int workload, gpu::SceneExtent extent, double framesPerSecond,
    const gpu::MetalBenchmarkSceneCoordinator::LiveUpdate& liveUpdate = {},
    const char* loaderName = gpu::systemVulkanLoader);

}  // namespace detail
}  // namespace tallyforge::BenchmarkRunner
