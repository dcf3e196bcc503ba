#pragma once

#include <memory>

#include "run/benchmark_window_presenter.h"
#include "windows/metal_benchmark_scene_view.h"

namespace tallyforge::windows {

struct WindowPresenterOptions {
    // The themed decorations beside the Render, GPU and RAW benchmarks (the app's; the headless
    // runner shows only the measured window).
    bool themedWindows = true;
    SceneViewOptions scene;
};

// The benchmark windows on Qt, for the store: BenchmarkStore(..., makeWindowPresenter()).
std::unique_ptr<BenchmarkWindowPresenter> makeWindowPresenter(WindowPresenterOptions options = {});

}  // namespace tallyforge::windows
