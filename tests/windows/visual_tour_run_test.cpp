#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <memory>
#include <span>

#include "run/benchmark_store.h"
#include "ui/qt_scheduler.h"
#include "windows/window_presenter.h"

namespace tallyforge::windows {
namespace {

// A surface that never presents: no image is ever had from the window.
class NeverPresents final : public gpu::SceneTarget {
public:
    std::optional<gpu::SceneExtent> acquire() override { return std::nullopt; }
    std::optional<std::string> render(std::span<const gpu::SceneUniforms>) override { return std::nullopt; }
};

bool benchmarkWindowShown() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
}

// The whole road as the app takes it: the store opens the tour's window through the Qt presenter;
// the scene cannot draw, so the pass fails within 10 s, the window closes and the run goes on.
TEST(VisualTourRun, ASceneThatCannotDrawFailsThePassAndTheRunGoesOn) {
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads;
    workloads.set(BenchmarkID::metalCompute, [](std::stop_token) {
        return BenchmarkOutcome{OutcomeStatus::ok, 42, {"Rate", "1.00", "GFLOPS"}, std::nullopt, 0.1, "Ran."};
    });
    WindowPresenterOptions options;  // as the app's, but the surface never presents
    options.themedWindows = false;
    options.scene.wrapTarget = [](gpu::SceneTarget&) { return std::make_unique<NeverPresents>(); };
    BenchmarkStore store(
        scheduler, clock, std::move(workloads), [] { return TemperatureReading{}; },
        makeWindowPresenter(std::move(options)));
    QElapsedTimer started;
    started.start();
    store.runBenchmarks({BenchmarkID::metalVisual, BenchmarkID::metalCompute});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.hasAnimationWindow() && benchmarkWindowShown(); }, 5'000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return store.rows().at(BenchmarkID::metalVisual).state == TestRunState::failed; }, 10'000))
        << "the pass did not end within 10 s";
    EXPECT_LT(started.elapsed(), 10'000);
    const auto& outcome = store.rows().at(BenchmarkID::metalVisual).outcome;
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->detail.starts_with("The GPU scene could not draw in its window: "))
        << outcome->detail;
    EXPECT_FALSE(benchmarkWindowShown()) << "the tour's window is still open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isRunActive(); }, 10'000));
    EXPECT_EQ(store.rows().at(BenchmarkID::metalCompute).state, TestRunState::done);
}

}  // namespace
}  // namespace tallyforge::windows
