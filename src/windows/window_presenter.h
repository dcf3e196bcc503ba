#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "run/benchmark_window_presenter.h"
#include "windows/benchmark_window_placement.h"
#include "windows/metal_benchmark_scene_view.h"

namespace tallyforge::windows {

struct WindowPresenterOptions {
    // The themed decorations beside the Render, GPU and RAW benchmarks (the app's; the headless
    // runner shows only the measured window).
    bool themedWindows = true;
    SceneViewOptions scene;
    // The main window, whose controls a benchmark window must leave in view; none (or empty):
    // the window opens centred on the screen.
    std::function<std::optional<MainWindowArea>()> mainWindow = {};
};

// The benchmark windows on Qt, for the store: BenchmarkStore(..., makeWindowPresenter()).
std::unique_ptr<BenchmarkWindowPresenter> makeWindowPresenter(WindowPresenterOptions options = {});

}  // namespace tallyforge::windows
