// The store's side of the benchmark windows: the themed windows beside five benchmarks, and the
// measured GPU scene whose window is the benchmark itself.
#include <algorithm>
#include <utility>

#include "platform/uuid.h"
#include "run/benchmark_store.h"

namespace tallyforge {
namespace {

constexpr double visualSceneSeconds = 20.0;
constexpr int visualSceneWorkload = 2;
constexpr int themedWindowWorkload = 1;

std::string windowTitle(BenchmarkID id) {
    return "Tallyforge - " + std::string(title(id));
}

}  // namespace

BenchmarkOutcome visualWindowClosedOutcome() {
    return BenchmarkOutcome::failed("The visual benchmark window was closed before the run completed.");
}

BenchmarkOutcome visualRunStoppedOutcome() {
    return BenchmarkOutcome::failed("Run stopped by the user.");
}

BenchmarkOutcome visualNoDeviceOutcome() {
    return BenchmarkOutcome::skipped("No Vulkan device is available on this machine.");
}

void BenchmarkStore::runVisibleMetalBenchmark(std::uint64_t number) {
    std::weak_ptr<BenchmarkStore*> alive = alive_;

    if (!presenter_->hasGPUDevice()) {
        // Resumed as a step of its own, like every other pass.
        scheduler_.post([alive, number] {
            if (const auto store = alive.lock()) (*store)->passReturned(number, visualNoDeviceOutcome());
        });
        return;
    }

    VisualBenchmarkRequest request{makeUuidV4(), visualSceneSeconds, visualSceneWorkload};
    // The scene draws on this thread: its frames go straight to the pass's board and timings.
    if (conditions_) {
        const PassObservations* observations = conditions_->beginPass(temperatureReader_);
        request.counters = observations->counters;
        request.timings = observations->timings;
    }
    visualRunID_ = request.id;
    visualLiveStats_.reset();
    visualContinuation_ = number;
    visualRequest_ = request;
    notify(StoreChange::visual);

    Scheduler* scheduler = &scheduler_;
    const Uuid id = request.id;
    BenchmarkWindowRequest window;
    window.benchmarkID = BenchmarkID::metalVisual;
    window.request = request;
    window.title = windowTitle(BenchmarkID::metalVisual);
    // The scene's callbacks hold only the weak token and come back as steps of this thread.
    window.liveUpdate = [alive, scheduler, id](const VisualBenchmarkLiveStats& stats) {
        scheduler->post([alive, id, stats] {
            if (const auto store = alive.lock()) (*store)->updateVisualLiveStats(id, stats);
        });
    };
    window.completion = [alive, scheduler, id](const BenchmarkOutcome& outcome) {
        scheduler->post([alive, id, outcome] {
            if (const auto store = alive.lock()) (*store)->finishVisualBenchmark(id, outcome);
        });
    };
    animationWindow_ = presenter_->present(std::move(window));
}

void BenchmarkStore::finishVisualBenchmark(std::optional<Uuid> id, BenchmarkOutcome outcome) {
    if (!id || !visualRunID_ || *id != *visualRunID_) return;  // late or repeated
    if (!visualContinuation_) return;
    const std::uint64_t number = *visualContinuation_;
    visualRunID_.reset();
    visualContinuation_.reset();
    visualRequest_.reset();
    visualLiveStats_.reset();
    notify(StoreChange::visual);
    closeAnimationWindow();
    // The run goes on as a step of its own, so stop() finishes its own steps first.
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    scheduler_.post([alive, number, outcome = std::move(outcome)]() mutable {
        if (const auto store = alive.lock()) (*store)->passReturned(number, std::move(outcome));
    });
}

void BenchmarkStore::updateVisualLiveStats(std::optional<Uuid> id, VisualBenchmarkLiveStats stats) {
    if (!id || !visualRunID_ || *id != *visualRunID_) return;
    visualLiveStats_ = stats;
    notify(StoreChange::visual);
}

void BenchmarkStore::presentThemedAnimationWindow(BenchmarkID id, int passes) {
    closeAnimationWindow();
    if (!presenter_) return;
    BenchmarkWindowRequest window;
    window.benchmarkID = id;
    window.request = {makeUuidV4(), static_cast<double>(targetSecondsPerPass(id) * std::max(1, passes)),
                      themedWindowWorkload};
    window.title = windowTitle(id);
    window.liveUpdate = [](const VisualBenchmarkLiveStats&) {};
    animationWindow_ = presenter_->present(std::move(window));
}

void BenchmarkStore::closeAnimationWindow() {
    // Taken out first: closing may call back into the store (a window-closed report).
    std::unique_ptr<BenchmarkWindow> window = std::move(animationWindow_);
    if (!window) return;
    window->setCompleted(true);
    window->close();
}

}  // namespace tallyforge
