/*
 * Opens benchmark windows for a run, or hands back an object that only remembers its completed
 * flag when nothing is to be shown. A presented window is built, titled, fitted and placed, and
 * only then shown, so it appears at its final size. The options are kept for the presenter's life
 * and read again for each window.
 */
#include "windows/window_presenter.h"

#include <QGuiApplication>
#include <QScreen>

#include "windows/animation_window_controller.h"
#include "windows/screen_fit.h"
#include "workloads/gpu/device.h"

namespace tallyforge::windows {
namespace {

// A themed window that is not shown (the headless runner's): nothing to close.
class NoWindow final : public BenchmarkWindow {
public:
    bool completed() const override { return completed_; }
    void setCompleted(bool completed) override { completed_ = completed; }
    void close() override {}

private:
    bool completed_ = false;
};

class QtWindowPresenter final : public BenchmarkWindowPresenter {
public:
    explicit QtWindowPresenter(WindowPresenterOptions options) : options_(std::move(options)) {}

    bool hasGPUDevice() override { return tallyforge::hasDefaultGPUDevice(); }

    std::unique_ptr<BenchmarkWindow> present(BenchmarkWindowRequest request) override {
        // Only a request without a completion callback can be left out; one that carries a
        // callback gets its window whatever themedWindows says. The test has to precede the move
        // of the callback below.
        if (!request.completion && !options_.themedWindows) return std::make_unique<NoWindow>();
        auto controller = std::make_unique<BenchmarkAnimationWindowController>(
            request.benchmarkID, request.request, std::move(request.liveUpdate),
            std::move(request.completion), options_.scene);
        controller->window()->setWindowTitle(QString::fromStdString(request.title));
        place(*controller->window());
        controller->show();
        return controller;
    }

private:
    void place(QWidget& window) const {
        // Wayland clients do not place their windows; the compositor does. The size still fits.
        const bool placing = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        const std::optional<MainWindowArea> main =
            placing && options_.mainWindow ? options_.mainWindow() : std::nullopt;
        // screenAt gives null for a centre that lies on no screen, so the primary screen takes
        // over, as it does without a main window.
        QScreen* screen = main ? QGuiApplication::screenAt(main->frame.center()) : nullptr;
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        // Fits the size alone, because the position below is computed from the size the window has
        // afterwards.
        fitOnScreen(window, screen->availableGeometry(), false);
        if (placing) window.move(benchmarkWindowPosition(screen->availableGeometry(), main, window.size()));
    }

    WindowPresenterOptions options_;
};

}  // namespace

std::unique_ptr<BenchmarkWindowPresenter> makeWindowPresenter(WindowPresenterOptions options) {
    return std::make_unique<QtWindowPresenter>(std::move(options));
}

}  // namespace tallyforge::windows
