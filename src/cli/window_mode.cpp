#include "cli/window_mode.h"

#include <stdlib.h>
#include <QApplication>
#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "windows/window_presenter.h"

namespace tallyforge::cli {
namespace {

// Without XDG_RUNTIME_DIR Qt makes a runtime directory of its own in the temporary directory
// and leaves it there; the runner gives it a private one for the run instead and removes it.
class RuntimeDirectory {
public:
    RuntimeDirectory() {
        const char* existing = std::getenv("XDG_RUNTIME_DIR");
        if (existing != nullptr && *existing != '\0') return;
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (base / "Tallyforge-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;  // mode 0700, as Qt wants it
        path_ = pattern;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;
    ~RuntimeDirectory() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::string path_;
};

class QtWindowMode final : public WindowMode {
public:
    QtWindowMode(std::unique_ptr<RuntimeDirectory> runtime, std::unique_ptr<QApplication> app)
        : runtime_(std::move(runtime)), app_(std::move(app)) {}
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
    std::unique_ptr<RuntimeDirectory> runtime_;  // outlives the application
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
    auto runtime = std::make_unique<RuntimeDirectory>();
    auto app = std::make_unique<QApplication>(argc, argv);
    if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
        app.reset();
        return nullptr;
    }
    auto mode = std::make_unique<QtWindowMode>(std::move(runtime), std::move(app));
    mode->pumpFrom(loop);
    return mode;
}

}  // namespace tallyforge::cli
