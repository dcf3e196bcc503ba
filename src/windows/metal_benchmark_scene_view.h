#pragma once

// The measured GPU fly-through inside the benchmark window: a QWindow with a Vulkan surface,
// embedded in a widget, that draws the scene up to 120 times a second through the coordinator.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/records.h"
#include "workloads/gpu/device.h"
#include "workloads/gpu/scene_coordinator.h"
#include "workloads/gpu/scene_renderer.h"

class QVulkanInstance;

namespace tallyforge::windows {

struct SceneViewOptions {
    // The app leaves a scene that cannot be set up to the no-frame limit below; a runner without
    // anybody to close the window reports the failure at once instead.
    bool reportSetupFailures = false;
    double framesPerSecond = 120.0;
    // A scene that has drawn no frame this long after its window was shown reports the failure
    // "The GPU scene could not draw in its window: ...", so no run waits for it forever.
    double noFrameSeconds = 5.0;
    // For tests: stands between the scene and its window's frames (a target that never yields
    // an image is a surface that never presents). Empty: the window's swapchain as it is.
    std::function<std::unique_ptr<gpu::SceneTarget>(gpu::SceneTarget& window)> wrapTarget = {};
};

// The process's VkInstance, adopted by Qt so windows can make surfaces from it; null without
// Vulkan or a window system that offers Vulkan surfaces.
QVulkanInstance* sharedVulkanInstance();

class SceneWindow;

class MetalBenchmarkSceneView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MetalBenchmarkSceneView)
public:
    MetalBenchmarkSceneView(VisualBenchmarkRequest request,
                            gpu::MetalBenchmarkSceneCoordinator::LiveUpdate liveUpdate,
                            gpu::MetalBenchmarkSceneCoordinator::Completion completion,
                            const SceneViewOptions& options = {}, QWidget* parent = nullptr);
    ~MetalBenchmarkSceneView() override;

    // Adopts a new request (a different id restarts the counters).
    void updateRequest(const VisualBenchmarkRequest& request);
    const gpu::MetalBenchmarkSceneCoordinator& coordinator() const;
    // What could not be made (device, surface, shader, pipeline), once set-up was tried.
    const std::optional<std::string>& setupError() const;
    // How often the swapchain was made (1 after set-up; more after resizes).
    int swapchainCreations() const;
    // The top-level window is about to be hidden or closed. Where hiding destroys the window
    // system's surface (Wayland), the swapchain goes first; the clock runs on, and a window shown
    // again sets up anew.
    void topLevelHiding();

signals:
    // The scene's native window is on screen (whatever is to stack above it raises itself now).
    void exposed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSceneWindow();

    SceneWindow* window_;
    QWidget* container_;
    QWindow* watchedTopLevel_ = nullptr;
};

// Whether native child windows are Wayland subsurfaces: they must wait for their top-level to be
// exposed before they are shown (Qt's Wayland client never exposes one made along with its
// top-level), they lose their surface as soon as the top-level hides, and a native child widget
// paints into its top-level's buffer rather than its own.
bool childWindowsWaitForTopLevel();

}  // namespace tallyforge::windows
