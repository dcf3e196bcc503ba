#include "windows/metal_benchmark_scene_view.h"

#include <QPlatformSurfaceEvent>
#include <QVBoxLayout>
#include <QVulkanInstance>
#include <algorithm>
#include <chrono>

#include "workloads/gpu/frame_pacer.h"
#include "workloads/gpu/process_instance.h"

namespace tallyforge::windows {

QVulkanInstance* sharedVulkanInstance() {
    // Made once and kept: it only wraps the process's instance, which outlives everything.
    static QVulkanInstance* instance = []() -> QVulkanInstance* {
        auto process = gpu::processInstance(gpu::systemVulkanLoader);
        if (!process || (*process)->surfaceExtensions.empty()) return nullptr;
        auto* made = new QVulkanInstance();
        made->setVkInstance((*process)->instance);
        if (!made->create()) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return instance;
}

// The native window the frames are presented to. Everything runs on the interface thread.
class SceneWindow : public QWindow {
public:
    SceneWindow(VisualBenchmarkRequest request, gpu::MetalBenchmarkSceneCoordinator::LiveUpdate liveUpdate,
                gpu::MetalBenchmarkSceneCoordinator::Completion completion, SceneViewOptions options)
        : coordinator_(std::move(request), std::move(liveUpdate), completion),
          completion_(std::move(completion)),
          options_(options),
          pacer_(options.framesPerSecond) {
        setSurfaceType(QSurface::VulkanSurface);
        if (QVulkanInstance* instance = sharedVulkanInstance()) setVulkanInstance(instance);
        frameTimer_.setSingleShot(true);
        frameTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { renderFrame(); });
    }
    ~SceneWindow() override { releaseTarget(); }

    gpu::MetalBenchmarkSceneCoordinator coordinator_;
    std::function<void()> onExposed_;
    gpu::MetalBenchmarkSceneCoordinator::Completion completion_;
    SceneViewOptions options_;
    std::optional<std::string> setupError_;
    // Creation order: the device, then the swapchain target made from it.
    std::optional<gpu::GpuDevice> device_;
    std::unique_ptr<gpu::SwapchainSceneTarget> target_;
    QTimer frameTimer_;
    gpu::FramePacer pacer_;
    bool setUpTried_ = false;

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed()) return;
        if (onExposed_) onExposed_();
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
    void setUp() {
        setUpTried_ = true;
        auto failed = [this](std::string what) {
            setupError_ = what;
            if (!options_.reportSetupFailures || !completion_) return;
            // Reported as a step of its own, never from inside the expose.
            QTimer::singleShot(0, this, [this, what] {
                completion_(BenchmarkOutcome::failed("The visual benchmark could not start: " + what + "."));
            });
        };
        QVulkanInstance* instance = sharedVulkanInstance();
        if (instance == nullptr) return failed("no Vulkan instance with window surfaces");
        auto device = gpu::GpuDevice::openDefault(gpu::systemVulkanLoader, gpu::DeviceUse::presentation);
        if (!device) return failed(device.error().text());
        const VkSurfaceKHR surface = QVulkanInstance::surfaceForWindow(this);
        if (surface == VK_NULL_HANDLE) return failed("the window has no Vulkan surface");
        auto target = gpu::SwapchainSceneTarget::make(*device, surface, [this] {
            const qreal ratio = devicePixelRatio();
            return gpu::SceneExtent{static_cast<std::uint32_t>(std::max(0.0, width() * ratio)),
                                    static_cast<std::uint32_t>(std::max(0.0, height() * ratio))};
        });
        if (!target) return failed(target.error().text());
        device_.emplace(std::move(*device));
        target_ = std::move(*target);
        coordinator_.attach(target_.get());
    }

    void releaseTarget() {
        frameTimer_.stop();
        coordinator_.attach(nullptr);
        target_.reset();
        device_.reset();
    }

    void scheduleFrame() {
        if (!target_ || coordinator_.paused() || frameTimer_.isActive()) return;
        frameTimer_.start(pacer_.waitMilliseconds(gpu::FramePacer::Clock::now()));
    }

    void renderFrame() {
        if (!target_ || !isExposed()) return;
        const auto now = gpu::FramePacer::Clock::now();
        if (pacer_.wait(now) > gpu::FramePacer::Clock::duration::zero()) return scheduleFrame();
        pacer_.started(now);
        coordinator_.draw();
        scheduleFrame();
    }
};

MetalBenchmarkSceneView::MetalBenchmarkSceneView(VisualBenchmarkRequest request,
                                                 gpu::MetalBenchmarkSceneCoordinator::LiveUpdate liveUpdate,
                                                 gpu::MetalBenchmarkSceneCoordinator::Completion completion,
                                                 SceneViewOptions options, QWidget* parent)
    : QWidget(parent),
      window_(new SceneWindow(std::move(request), std::move(liveUpdate), std::move(completion), options)) {
    setMinimumSize(960, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    window_->onExposed_ = [this] { emit exposed(); };
    QWidget* container = QWidget::createWindowContainer(window_, this);
    container->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(container);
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

int MetalBenchmarkSceneView::swapchainCreations() const {
    return window_->target_ ? window_->target_->recreations() : 0;
}

}  // namespace tallyforge::windows
