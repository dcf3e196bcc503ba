#pragma once

// The headless runner's windows: where a display is reachable, GPU Visual Tour is measured in its
// window as in the app (without the app's themed decorations).
#include <memory>

#include "platform/event_loop.h"
#include "run/benchmark_window_presenter.h"

namespace tallyforge::cli {

class WindowMode {
public:
    virtual ~WindowMode() = default;
    // The presenter for the store; call once.
    virtual std::unique_ptr<BenchmarkWindowPresenter> takePresenter() = 0;
};

// Opens the window system on this thread and keeps its events flowing from `loop`; none when
// this build has no windows or no display can be reached.
std::unique_ptr<WindowMode> startWindowMode(EventLoop& loop);

}  // namespace tallyforge::cli
