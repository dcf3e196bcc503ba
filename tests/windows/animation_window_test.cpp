/*
 * Runs benchmark windows on a real display and checks what they show, when they report and what
 * they stay silent about. A controller is built from a benchmark id and a request, some with
 * callbacks that append to a Reports collector. Once shown, the event loop has to turn, through
 * the qWait calls or processEvents, before frames, resizes or outcomes appear. A recurring check
 * is that a run reports once: tests wait for the first outcome, provoke or allow another, and
 * count again. Other tests compare the badge's painted pixels across spinner steps and drive the
 * presenter that opens these windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "look/spinner_tick.h"
#include "platform/uuid.h"
#include "run/benchmark_window_presenter.h"
#include "windows/animation_window_controller.h"
#include "windows/themed_benchmark_animation_view.h"
#include "windows/themed_motifs.h"
#include "windows/window_presenter.h"

namespace tallyforge::windows {
namespace {

using B = BenchmarkID;

struct Reports {
    std::vector<BenchmarkOutcome> outcomes;
    std::vector<VisualBenchmarkLiveStats> live;
    // The callback keeps a pointer to this Reports, so the object must stay in place and outlive
    // the controller holding the callback. The tests ensure that by declaring Reports first, since
    // locals are destroyed in reverse order.
    OutcomeCallback completion() {
        return [this](const BenchmarkOutcome& o) { outcomes.push_back(o); };
    }
    LiveStatsCallback liveUpdate() {
        return [this](const VisualBenchmarkLiveStats& s) { live.push_back(s); };
    }
};

// Each call makes a fresh id, so no two runs share one. The length is chosen per test: 60 s where
// the run must not end by itself, 2 to 2.5 s where its normal end is wanted.
VisualBenchmarkRequest sceneRequest(double seconds) {
    return {makeUuidV4(), seconds, 2};
}

TEST(BenchmarkWindow, ThemedWindowShapeAndACloseByHandReportsNothing) {
    Reports reports;
    BenchmarkAnimationWindowController controller(B::cineTile, {makeUuidV4(), 20.0, 1});
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Tallyforge - CPU Tile Render");
    EXPECT_EQ(window->size(), QSize(960, 540));
    EXPECT_EQ(window->minimumSize(), QSize(720, 405));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A themed window has a themed view and no scene view; a measured visual tour is the case
    // where the scene view is present.
    ASSERT_NE(controller.view()->themedView(), nullptr);
    EXPECT_EQ(controller.view()->themedView()->id(), B::cineTile);
    EXPECT_EQ(controller.view()->sceneView(), nullptr);
    EXPECT_EQ(controller.view()->badge()->pos(), QPoint(14, 14));
    EXPECT_EQ(controller.view()->themedView()->size(), QSize(960, 540));
    // The new size stays above the 720x405 minimum, so it is not clamped. The events must be
    // handled before the check, because the view inside follows the window through them.
    window->resize(800, 450);
    QApplication::processEvents();
    EXPECT_EQ(controller.view()->themedView()->size(), QSize(800, 450));
    window->close();
    EXPECT_TRUE(controller.completed());
    EXPECT_TRUE(reports.outcomes.empty());
}

// Reads the pixels already painted into the window's buffer. Grabbing the widget would render it
// afresh and hide a faulty partial repaint. The copy is deep, so later painting leaves an earlier
// capture unchanged.
QImage shownIn(QWidget& window, const QRect& rect) {
    QPaintDevice* device = window.backingStore()->paintDevice();
    EXPECT_EQ(device->devType(), QInternal::Image);
    return static_cast<QImage*>(device)->copy(rect);
}

// A spinner step repaints the spinner alone; after steps the badge must show what a whole repaint
// of it shows (a spoke outside the repainted square, or a piece skipped wrongly, would differ).
TEST(BenchmarkBadge, ASpinnerStepRepaintsLittleAndLeavesTheBadgeWhole) {
    // A plain fill behind the badge means that a difference between two captures comes from the
    // badge.
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 120));
    backdrop.setPalette(palette);
    backdrop.resize(400, 120);
    BenchmarkBadge badge(B::rawCPUDecode, false, &backdrop);
    badge.move(14, 14);
    EXPECT_FALSE(look::SpinnerTick::shared().isTurning(&badge)) << "not yet shown";
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    // The rectangle is in widget points while the buffer is cut in pixels. At a ratio of 2 the
    // badge at point 14,14 would start at pixel 28,28, and the capture would take the wrong area.
    if (backdrop.devicePixelRatioF() != 1) GTEST_SKIP() << "compares pixels at one pixel a point";
    // The badge joins the shared tick by being shown, not by being constructed; the same query was
    // false before show().
    EXPECT_TRUE(look::SpinnerTick::shared().isTurning(&badge));
    const QRect onWindow(badge.pos(), badge.size());
    const QImage before = shownIn(backdrop, onWindow);
    for (int step = 0; step < 5; ++step) {
        // The tick is emitted by hand, so the test need not wait for the timer. Events are handled
        // after each one because Qt merges pending updates of a widget, and the steps are meant to
        // be painted one at a time.
        emit look::SpinnerTick::shared().ticked();
        QApplication::processEvents();
    }
    const QImage stepped = shownIn(backdrop, onWindow);
    // Without this, a spinner that never moved would pass the comparison below.
    EXPECT_NE(stepped, before) << "the spinner did not turn";
    // repaint() paints the entire badge at once, without returning to the event loop, so no
    // further tick can turn the spinner between the two captures being compared.
    badge.repaint();
    EXPECT_EQ(stepped, shownIn(backdrop, onWindow));
    backdrop.hide();
    EXPECT_FALSE(look::SpinnerTick::shared().isTurning(&badge)) << "a hidden badge keeps the tick running";
}

// The same benchmark id gives a themed view here and a drawing scene in the tests that pass
// callbacks. The window is never shown, so the views exist from construction.
TEST(BenchmarkWindow, AVisualTourWindowWithoutACompletionShowsTheComputeField) {
    BenchmarkAnimationWindowController controller(B::metalVisual, {makeUuidV4(), 20.0, 1});
    ASSERT_NE(controller.view()->themedView(), nullptr);
    EXPECT_EQ(motifFor(controller.view()->themedView()->id()), ThemedMotif::computeField);
    EXPECT_EQ(controller.window()->windowTitle(), "Tallyforge - GPU Visual Tour");
}

TEST(BenchmarkWindow, AnOwnersCloseReportsNothing) {
    Reports reports;
    BenchmarkAnimationWindowController controller(B::metalVisual, sceneRequest(60), reports.liveUpdate(),
                                                  reports.completion());
    controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    // Marking the controller completed before closing is what keeps the close silent. Closing the
    // window of an unfinished tour without it reports a failure, as a later test shows.
    controller.setCompleted(true);
    controller.close();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_TRUE(reports.outcomes.empty());
}

// A real GPU Visual Tour on the default device (lavapipe under Xvfb in CI).
TEST(BenchmarkWindow, AShortVisualTourMeasuresFramesInItsWindow) {
    Reports reports;
    BenchmarkAnimationWindowController controller(B::metalVisual, sceneRequest(2.0), reports.liveUpdate(),
                                                  reports.completion(), {.reportSetupFailures = true});
    controller.show();
    ASSERT_NE(controller.view()->sceneView(), nullptr);
    EXPECT_EQ(controller.window()->minimumSize(), QSize(960, 540));
    // The run lasts 2 s; the 60 s limit only bounds the wait on a slow software renderer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.outcomes.empty(); }, 60'000));
    const BenchmarkOutcome& o = reports.outcomes.front();
    ASSERT_EQ(o.status, OutcomeStatus::ok) << o.detail;
    EXPECT_GT(controller.view()->sceneView()->coordinator().frames(), 0);
    EXPECT_GE(o.duration, 2.0);
    EXPECT_GT(o.score, 0);
    // The text must carry the coordinator's count as it stands now, so this also fails if frames
    // are still counted after the report.
    EXPECT_EQ(o.detail, "Vulkan fly-through with " +
                            std::to_string(controller.view()->sceneView()->coordinator().frames()) +
                            " visible frames and 6x workload per frame.");
    EXPECT_FALSE(reports.live.empty());
    QTest::qWait(200);
    EXPECT_EQ(reports.outcomes.size(), 1u);  // the finished scene draws and reports no more
}

TEST(BenchmarkWindow, ClosingTheVisualTourMidRunReportsTheFailureOnce) {
    Reports reports;
    BenchmarkAnimationWindowController controller(B::metalVisual, sceneRequest(60.0), reports.liveUpdate(),
                                                  reports.completion(), {.reportSetupFailures = true});
    controller.show();
    const MetalBenchmarkSceneView* scene = controller.view()->sceneView();
    // Stopping on a set-up error as well makes a broken device fail at once with its message,
    // rather than after 30 s with none.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene->coordinator().frames() >= 2 || scene->setupError(); }, 30'000));
    ASSERT_FALSE(scene->setupError()) << *scene->setupError();
    // Resizing makes a new swapchain; the scene goes on drawing.
    controller.window()->resize(1200, 700);
    const auto before = scene->coordinator().frames();
    // Drawing must go on after the resize: with 5 frames counted before, the wait ends at 7. The
    // swapchain count then covers the first one and at least one replacement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->coordinator().frames() >= before + 2; }, 30'000));
    EXPECT_GE(scene->swapchainCreations(), 2);

    controller.window()->close();
    // No events are handled between the close and this check, so the failure has to be reported
    // during close() itself.
    ASSERT_EQ(reports.outcomes.size(), 1u);
    EXPECT_EQ(reports.outcomes[0], visualWindowClosedOutcome());
    controller.windowWillClose();  // a second notification
    controller.window()->close();
    EXPECT_EQ(reports.outcomes.size(), 1u);
}

// A surface that never presents: no image is ever had from the window.
class NoImageTarget final : public gpu::SceneTarget {
public:
    // Refusing every image keeps the frame count at zero, which leaves the no-frame limit to end
    // the run.
    std::optional<gpu::SceneExtent> acquire() override { return std::nullopt; }
    std::optional<std::string> render(std::span<const gpu::SceneUniforms>) override { return std::nullopt; }
};

// As the app runs it (set-up failures left to the window): the pass still ends, failed and
// named, within the no-frame limit, and nothing is drawn afterwards.
TEST(BenchmarkWindow, AVisualTourThatCannotDrawFailsWithinTheLimit) {
    Reports reports;
    SceneViewOptions options;
    // The limit is far below the 20 s run and the 10 s wait, so an outcome that arrives in time
    // cannot be the run's normal end. It also supplies the "2 s" in the expected message.
    options.noFrameSeconds = 2.0;
    // The real target is ignored and replaced, while the window and the rest of the scene stay as
    // usual.
    options.wrapTarget = [](gpu::SceneTarget&) { return std::make_unique<NoImageTarget>(); };
    BenchmarkAnimationWindowController controller(B::metalVisual, sceneRequest(20.0), reports.liveUpdate(),
                                                  reports.completion(), options);
    QElapsedTimer shown;
    shown.start();
    controller.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.outcomes.empty(); }, 10'000))
        << "the scene waits forever";
    // Allows 100 ms under the 2 s limit, so a timer firing slightly early still passes.
    EXPECT_GE(shown.elapsed(), 1900);
    EXPECT_LT(shown.elapsed(), 10'000);
    ASSERT_EQ(reports.outcomes.size(), 1u);
    const BenchmarkOutcome& o = reports.outcomes.front();
    EXPECT_EQ(o.status, OutcomeStatus::failed);
    EXPECT_EQ(o.score, 0);
    EXPECT_EQ(o.detail,
              "The GPU scene could not draw in its window: no frame was drawn within 2 s of the window "
              "being shown.");
    EXPECT_EQ(controller.view()->sceneView()->coordinator().frames(), 0);
    QTest::qWait(300);
    EXPECT_EQ(reports.outcomes.size(), 1u);
    // The owner closes the window after the report; that is no second report.
    controller.setCompleted(true);
    controller.close();
    EXPECT_EQ(reports.outcomes.size(), 1u);
}

// Hidden mid-run, the window draws and counts nothing more, and the run still ends on time.
TEST(BenchmarkWindow, AHiddenVisualTourCountsNothingAndEndsOnTime) {
    Reports reports;
    BenchmarkAnimationWindowController controller(B::metalVisual, sceneRequest(2.5), reports.liveUpdate(),
                                                  reports.completion(), {.reportSetupFailures = true});
    controller.show();
    const MetalBenchmarkSceneView* scene = controller.view()->sceneView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene->coordinator().frames() >= 3 || scene->setupError(); }, 30'000));
    ASSERT_FALSE(scene->setupError()) << *scene->setupError();
    controller.window()->hide();  // unmapped, not closed
    QTest::qWait(100);            // a frame already under way may finish
    // Read after the short wait, so a frame in flight at the hide is included. The count must then
    // match exactly, both at the end and in the outcome's text.
    const auto hiddenAt = scene->coordinator().frames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.outcomes.empty(); }, 30'000))
        << "hidden, the run never ends";
    const BenchmarkOutcome& o = reports.outcomes.front();
    ASSERT_EQ(o.status, OutcomeStatus::ok) << o.detail;
    EXPECT_EQ(scene->coordinator().frames(), hiddenAt);
    EXPECT_GE(o.duration, 2.5);
    EXPECT_EQ(o.detail, "Vulkan fly-through with " + std::to_string(hiddenAt) +
                            " visible frames and 6x workload per frame.");
}

TEST(WindowPresenter, ShowsTheMeasuredWindowAndCanLeaveTheThemedOnesOut) {
    auto presenter = makeWindowPresenter({.themedWindows = false, .scene = {}});
    // Needs a usable GPU device on the machine running the tests.
    EXPECT_TRUE(presenter->hasGPUDevice());
    BenchmarkWindowRequest themed;
    themed.benchmarkID = B::rawCPUDecode;
    themed.request = {makeUuidV4(), 18.0, 1};
    themed.title = "Tallyforge - RAW CPU Decode";
    themed.liveUpdate = [](const VisualBenchmarkLiveStats&) {};
    // Even with themed windows left out, the caller gets an object it can complete and close, so
    // it needs no special case.
    auto none = presenter->present(themed);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    none->setCompleted(true);
    none->close();

    auto app = makeWindowPresenter();
    auto shown = app->present(themed);
    // The cast reaches the concrete window behind the presenter's interface. The pointer is
    // borrowed from shown, which must stay alive for the last check; closing hides the window but
    // leaves the controller usable.
    auto* controller = dynamic_cast<BenchmarkAnimationWindowController*>(shown.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowTitle(), "Tallyforge - RAW CPU Decode");
    shown->setCompleted(true);
    shown->close();
    EXPECT_FALSE(controller->window()->isVisible());
}

}  // namespace
}  // namespace tallyforge::windows
