#include "cli/window_mode.h"

#include <QApplication>
#include <QGuiApplication>
#include <chrono>
#include <cstdlib>

#include "windows/window_presenter.h"

namespace tallyforge::cli {
namespace {

class QtWindowMode final : public WindowMode {
public:
    explicit QtWindowMode(std::unique_ptr<QApplication> app) : app_(std::move(app)) {}
    ~QtWindowMode() override {
        pump_.reset();
        QApplication::processEvents();  // lets closed windows go before the application does
    }

    void pumpFrom(EventLoop& loop) {
        // The runner's loop owns this thread; Qt's events (the scene's frame timer among them)
        // are handed out every 2 ms, well inside a 120 Hz frame.
        pump_ = loop.startRepeatingTimer(std::chrono::milliseconds(2), [] { QApplication::processEvents(); });
    }

    std::unique_ptr<BenchmarkWindowPresenter> takePresenter() override {
        return windows::makeWindowPresenter({.themedWindows = false, .scene = {.reportSetupFailures = true}});
    }

private:
    std::unique_ptr<QApplication> app_;
    TimerHandle pump_;
};

}  // namespace

std::unique_ptr<WindowMode> startWindowMode(EventLoop& loop) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
    if (!display) return nullptr;
    // A display that cannot be reached falls back to the offscreen platform instead of aborting.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM",
               wayland != nullptr && *wayland != '\0' ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "tallyforge-cli";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
        return nullptr;
    }
    auto mode = std::make_unique<QtWindowMode>(std::move(app));
    mode->pumpFrom(loop);
    return mode;
}

}  // namespace tallyforge::cli
