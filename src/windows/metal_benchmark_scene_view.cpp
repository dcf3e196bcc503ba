/*
 * Embeds a native Vulkan window in a widget and drives the benchmark scene's frames in it from a
 * single-shot timer. The first expose builds the device and swapchain target and attaches the
 * target to the coordinator; from then on a tick either draws or just keeps the coordinator's
 * clock going, and arms the next one unless the run is paused. The target can go while the
 * coordinator lives on, so it is detached before the target is destroyed. A second timer turns a
 * window that has drawn nothing into a reported failure. Under Wayland the widget also holds the
 * native window back until its top-level is exposed.
 */
#include "windows/metal_benchmark_scene_view.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QVBoxLayout>
#include <QVulkanInstance>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "workloads/gpu/frame_pacer.h"
#include "workloads/gpu/process_instance.h"

namespace tallyforge::windows {

// Null when there is no instance, it has no surface extensions or Qt cannot wrap it. The static
// remembers that result too, so a failed first call is not tried again.
QVulkanInstance* sharedVulkanInstance() {
    // Made once and kept: it only wraps the process's instance, which outlives everything.
    static QVulkanInstance* instance = []() -> QVulkanInstance* {
        auto process = gpu::processInstance(gpu::systemVulkanLoader);
        if (!process || (*process)->surfaceExtensions.empty()) return nullptr;
        auto* made = new QVulkanInstance();
        // Qt adopts the existing handle here, so create() makes no second instance and deleting
        // the wrapper leaves the process's one alive.
        made->setVkInstance((*process)->instance);
        if (!made->create()) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return instance;
}

bool childWindowsWaitForTopLevel() {
    // A prefix test, so variants such as "wayland-egl" count as well.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

// While the window is not exposed the scene only keeps its clock: this often is enough.
constexpr int hiddenTickMilliseconds = 50;

std::string secondsText(double seconds) {
    char text[32];
    // %g drops trailing zeros: 5.0 gives "5" and 2.5 gives "2.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

// The native window the frames are presented to. Everything runs on the interface thread.
class SceneWindow : public QWindow {
    Q_DISABLE_COPY_MOVE(SceneWindow)
public:
    // The coordinator gets a copy of the completion and completion_ takes the original. That
    // relies on coordinator_ being declared before completion_: members are initialised in
    // declaration order, and the other way round the coordinator would copy a moved-from callback.
    SceneWindow(VisualBenchmarkRequest request, gpu::MetalBenchmarkSceneCoordinator::LiveUpdate liveUpdate,
                gpu::MetalBenchmarkSceneCoordinator::Completion completion, const SceneViewOptions& options)
        : coordinator_(std::move(request), std::move(liveUpdate), completion),
          completion_(std::move(completion)),
          options_(options),
          pacer_(options.framesPerSecond) {
        setSurfaceType(QSurface::VulkanSurface);
        if (QVulkanInstance* instance = sharedVulkanInstance()) setVulkanInstance(instance);
        frameTimer_.setSingleShot(true);
        frameTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { renderFrame(); });
        noFrameTimer_.setSingleShot(true);
        QObject::connect(&noFrameTimer_, &QTimer::timeout, this, [this] { giveUpIfNothingDrawn(); });
    }
    // Must happen here: once this destructor has run, the base class destroys the platform window
    // without reaching the event() override below.
    ~SceneWindow() override { releaseTarget(); }

    gpu::MetalBenchmarkSceneCoordinator coordinator_;
    std::function<void()> onExposed_;
    gpu::MetalBenchmarkSceneCoordinator::Completion completion_;
    SceneViewOptions options_;
    std::optional<std::string> setupError_;
    // Creation order: the device, then the swapchain target made from it.
    std::optional<gpu::GpuDevice> device_;
    std::unique_ptr<gpu::SwapchainSceneTarget> target_;
    std::unique_ptr<gpu::SceneTarget> wrapper_;  // the test's, in front of target_
    QTimer frameTimer_;
    QTimer noFrameTimer_;
    gpu::FramePacer pacer_;
    bool setUpTried_ = false;
    bool everExposed_ = false;
    bool reported_ = false;   // a failure of this window has been reported
    bool suspended_ = false;  // the swapchain was let go while the window is hidden

    // Lets the surface's users go but keeps the run alive. Clearing setUpTried_ makes the next
    // expose build everything again, and suspended_ tells renderFrame to keep the clock ticking
    // without a target. A tick already pending is left to do that.
    void suspend() {
        if (!target_) return;
        coordinator_.attach(nullptr);
        wrapper_.reset();
        target_.reset();
        device_.reset();
        setUpTried_ = false;
        suspended_ = true;
        if (!frameTimer_.isActive() && !coordinator_.paused()) frameTimer_.start(hiddenTickMilliseconds);
    }

    // The window is on screen: the no-frame limit starts now (once).
    void shown() {
        // A limit already running is not restarted, so showing the window again does not extend
        // it.
        if (noFrameTimer_.isActive() || reported_ || coordinator_.frames() > 0) return;
        noFrameTimer_.start(static_cast<int>(options_.noFrameSeconds * 1000));
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        // Qt sends an expose event when the window becomes hidden too.
        if (!isExposed()) return;
        everExposed_ = true;
        if (onExposed_) onExposed_();
        // One attempt for each suspend at most: after a failed set-up later exposes do not retry,
        // and scheduleFrame does nothing without a target.
        if (!setUpTried_) setUp();
        scheduleFrame();
    }
    void resizeEvent(QResizeEvent*) override {
        if (target_) target_->invalidate();
    }
    bool event(QEvent* event) override {
        // The surface belongs to the platform window: the swapchain goes before it does.
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            releaseTarget();
        }
        return QWindow::event(event);
    }

private:
    void report(const BenchmarkOutcome& outcome) {
        if (reported_ || !completion_) return;
        // Set before the callback runs, so a second failure, even one raised from inside it, is
        // dropped.
        reported_ = true;
        noFrameTimer_.stop();
        completion_(outcome);
    }

    // Works on locals and fills device_ and target_ once every step has succeeded, so a failure
    // part-way leaves both as they were.
    void setUp() {
        setUpTried_ = true;
        auto failed = [this](const std::string& what) {
            // Kept even when set-up failures are not reported; noFrameReason then quotes it when
            // the no-frame limit runs out.
            setupError_ = what;
            if (!options_.reportSetupFailures) return;
            // Reported as a step of its own, never from inside the expose.
            QTimer::singleShot(0, this, [this, what] {
                report(BenchmarkOutcome::failed("The visual benchmark could not start: " + what + "."));
            });
        };
        QVulkanInstance* instance = sharedVulkanInstance();
        if (instance == nullptr) return failed("no Vulkan instance with window surfaces");
        auto device = gpu::GpuDevice::openDefault(gpu::systemVulkanLoader, gpu::DeviceUse::presentation);
        if (!device) return failed(device.error().text());
        // The surface belongs to Qt and lives as long as the platform window, so it is not
        // destroyed here.
        const VkSurfaceKHR surface = QVulkanInstance::surfaceForWindow(this);
        if (surface == VK_NULL_HANDLE) return failed("the window has no Vulkan surface");
        auto target = gpu::SwapchainSceneTarget::make(*device, surface, [this] {
            // The window's size is in points, the swapchain's in device pixels, cut to whole ones:
            // 961 points at a ratio of 1.5 are 1441.5, giving 1441.
            const qreal ratio = devicePixelRatio();
            return gpu::SceneExtent{static_cast<std::uint32_t>(std::max(0.0, width() * ratio)),
                                    static_cast<std::uint32_t>(std::max(0.0, height() * ratio))};
        });
        if (!target) return failed(target.error().text());
        device_.emplace(std::move(*device));
        target_ = std::move(*target);
        suspended_ = false;
        if (options_.wrapTarget) wrapper_ = options_.wrapTarget(*target_);
        // Without a wrapper, or when wrapTarget returns none, the coordinator draws straight into
        // the swapchain target.
        coordinator_.attach(wrapper_ ? wrapper_.get() : target_.get());
    }

    // Undoes setUp in reverse: the wrapper refers to the target, and the target was made from the
    // device. Unlike suspend it leaves setUpTried_ set, so a later expose does not start the scene
    // again.
    void releaseTarget() {
        frameTimer_.stop();
        coordinator_.attach(nullptr);
        wrapper_.reset();
        target_.reset();
        device_.reset();
    }

    // What kept the scene from drawing, as precisely as it is known.
    std::string noFrameReason() const {
        if (setupError_) return *setupError_;
        if (coordinator_.lastError()) return *coordinator_.lastError();
        if (target_ && target_->lastFailure()) return *target_->lastFailure();
        if (!everExposed_) return "the window system never showed the scene's window";
        return "no frame was drawn within " + secondsText(options_.noFrameSeconds) +
               " s of the window being shown";
    }

    void giveUpIfNothingDrawn() {
        if (coordinator_.frames() > 0 || coordinator_.finished()) return;
        // Read before the release, which destroys the target whose last failure may be the reason.
        const std::string reason = noFrameReason();
        releaseTarget();  // draws nothing more; the owner closes the window
        report(BenchmarkOutcome::failed("The GPU scene could not draw in its window: " + reason + "."));
    }

    // Drawn into only while this window and its top-level are on screen (a child of an unmapped
    // window can still be presented to, unseen).
    bool onScreen() const {
        if (!isExposed()) return false;
        const QWindow* top = this;
        while (top->parent() != nullptr) top = top->parent();
        return top->isExposed();
    }

    void scheduleFrame() {
        // Starting an active timer would restart it and push the pending frame back, so a tick
        // already due is left alone.
        if (!target_ || coordinator_.paused() || frameTimer_.isActive()) return;
        frameTimer_.start(onScreen() ? pacer_.waitMilliseconds(gpu::FramePacer::Clock::now())
                                     : hiddenTickMilliseconds);
    }

    void renderFrame() {
        if (!target_) {
            // A release that is not a suspend ends the chain of ticks here. scheduleFrame cannot
            // serve the suspended case, since it returns when there is no target.
            if (!suspended_) return;
            coordinator_.idle();  // hidden with no surface: only the clock
            if (!coordinator_.paused()) frameTimer_.start(hiddenTickMilliseconds);
            return;
        }
        if (!onScreen()) {
            // Nothing drawn or counted; the clock runs on and the run still ends on time.
            coordinator_.idle();
            return scheduleFrame();
        }
        const auto now = gpu::FramePacer::Clock::now();
        // The tick may come before the frame is due, for instance when the hidden interval set it;
        // the pacer is asked again and the rest waited out.
        if (pacer_.wait(now) > gpu::FramePacer::Clock::duration::zero()) return scheduleFrame();
        pacer_.started(now);
        coordinator_.draw();
        if (coordinator_.frames() > 0) noFrameTimer_.stop();
        scheduleFrame();
    }
};

MetalBenchmarkSceneView::MetalBenchmarkSceneView(VisualBenchmarkRequest request,
                                                 gpu::MetalBenchmarkSceneCoordinator::LiveUpdate liveUpdate,
                                                 gpu::MetalBenchmarkSceneCoordinator::Completion completion,
                                                 const SceneViewOptions& options, QWidget* parent)
    : QWidget(parent),
      window_(new SceneWindow(std::move(request), std::move(liveUpdate), std::move(completion), options)) {
    setMinimumSize(960, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set before the container exists, so the first expose is already passed on as the signal.
    window_->onExposed_ = [this] { emit exposed(); };
    container_ = QWidget::createWindowContainer(window_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(container_);
    if (childWindowsWaitForTopLevel()) container_->hide();  // shown once the top-level is exposed
}

void MetalBenchmarkSceneView::showEvent(QShowEvent*) {
    // Starts the limit even while the container is still held back, so a top-level that is never
    // exposed ends in a reported failure too.
    window_->shown();
    if (container_->isVisible() || !childWindowsWaitForTopLevel()) return;
    QWindow* top = window()->windowHandle();
    // With no native top-level to watch, or one already exposed, there is no expose to wait for.
    if (top == nullptr || top->isExposed()) return showSceneWindow();
    if (watchedTopLevel_ == top) return;
    watchedTopLevel_ = top;
    top->installEventFilter(this);
}

bool MetalBenchmarkSceneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedTopLevel_ && event->type() == QEvent::Expose && watchedTopLevel_->isExposed()) {
        // Removed at the first expose, so one wait shows the scene once; a later showEvent can set
        // up a new one.
        watchedTopLevel_->removeEventFilter(this);
        watchedTopLevel_ = nullptr;
        // Not from inside the top-level's expose.
        QTimer::singleShot(0, this, [this] { showSceneWindow(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MetalBenchmarkSceneView::showSceneWindow() {
    container_->show();
}

MetalBenchmarkSceneView::~MetalBenchmarkSceneView() = default;  // the container deletes the window

void MetalBenchmarkSceneView::updateRequest(const VisualBenchmarkRequest& request) {
    window_->coordinator_.update(request);
}

const gpu::MetalBenchmarkSceneCoordinator& MetalBenchmarkSceneView::coordinator() const {
    return window_->coordinator_;
}

const std::optional<std::string>& MetalBenchmarkSceneView::setupError() const {
    return window_->setupError_;
}

void MetalBenchmarkSceneView::topLevelHiding() {
    // To be called before the top-level loses its surface. Elsewhere the swapchain stays, and
    // renderFrame idles while the window is off screen.
    if (childWindowsWaitForTopLevel()) window_->suspend();
}

int MetalBenchmarkSceneView::swapchainCreations() const {
    // Counts for the present target alone: 0 while there is none, and a rebuilt target brings its
    // own count.
    return window_->target_ ? window_->target_->recreations() : 0;
}

}  // namespace tallyforge::windows
