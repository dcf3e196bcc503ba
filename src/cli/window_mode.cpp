/*
 * Lets Qt windows live inside the runner's own event loop. startWindowMode returns null unless a
 * display is named and Qt reaches it; otherwise it hands back a mode whose repeating timer drives
 * Qt until the mode is destroyed.
 */
#include "cli/window_mode.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>

#include "cli/qt_application.h"
#include "windows/window_presenter.h"

namespace tallyforge::cli {
namespace {

class QtWindowMode final : public WindowMode {
public:
    QtWindowMode(const QtWindowMode&) = delete;
    QtWindowMode& operator=(const QtWindowMode&) = delete;
    explicit QtWindowMode(std::shared_ptr<QtApplication> application)
        : application_(std::move(application)) {}
    // The timer stops before application_ is released, so no tick asks Qt for events after that.
    ~QtWindowMode() override { pump_.reset(); }

    void pumpFrom(EventLoop& loop) {
        // The runner's loop owns this thread; Qt's events (the scene's frame timer among them)
        // are handed out every 2 ms, well inside a 120 Hz frame.
        pump_ = loop.startRepeatingTimer(std::chrono::milliseconds(2), [] { QApplication::processEvents(); });
    }

    std::unique_ptr<BenchmarkWindowPresenter> takePresenter() override {
        return windows::makeWindowPresenter({.themedWindows = false, .scene = {.reportSetupFailures = true}});
    }

private:
    std::shared_ptr<QtApplication> application_;
    TimerHandle pump_;
};

// A variable set to an empty string counts as unset.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<WindowMode> startWindowMode(EventLoop& loop) {
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return nullptr;
    auto application = QtApplication::acquire(QtPlatform::display);
    if (!application->hasDisplay()) return nullptr;
    // The mode shares ownership of the application, which keeps Qt alive for as long as the timer
    // runs.
    auto mode = std::make_unique<QtWindowMode>(std::move(application));
    mode->pumpFrom(loop);
    return mode;
}

}  // namespace tallyforge::cli
