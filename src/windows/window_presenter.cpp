#include "windows/window_presenter.h"

#include "windows/animation_window_controller.h"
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
    explicit QtWindowPresenter(WindowPresenterOptions options) : options_(options) {}

    bool hasGPUDevice() override { return tallyforge::hasDefaultGPUDevice(); }

    std::unique_ptr<BenchmarkWindow> present(BenchmarkWindowRequest request) override {
        if (!request.completion && !options_.themedWindows) return std::make_unique<NoWindow>();
        auto controller = std::make_unique<BenchmarkAnimationWindowController>(
            request.benchmarkID, request.request, std::move(request.liveUpdate),
            std::move(request.completion), options_.scene);
        controller->window()->setWindowTitle(QString::fromStdString(request.title));
        controller->show();
        return controller;
    }

private:
    WindowPresenterOptions options_;
};

}  // namespace

std::unique_ptr<BenchmarkWindowPresenter> makeWindowPresenter(WindowPresenterOptions options) {
    return std::make_unique<QtWindowPresenter>(options);
}

}  // namespace tallyforge::windows
