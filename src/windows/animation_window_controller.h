#pragma once

// The benchmark window: the measured GPU scene for GPU Visual Tour, a themed animation for the
// others, with a badge naming the benchmark. The controller owns the window and tells its owner
// once when the user closes a measured window before the scene has finished.
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "model/benchmark_id.h"
#include "run/benchmark_window_presenter.h"
#include "windows/metal_benchmark_scene_view.h"

namespace tallyforge::windows {

class ThemedBenchmarkAnimationView;

// The badge at the top-left: the benchmark's symbol, its title and a spinner. Over the GPU
// scene (a native window of its own) it is a native window too, and so paints its backdrop
// opaque: black at 45 % over the scene's dark sky.
class BenchmarkBadge : public QWidget {
    Q_OBJECT
public:
    BenchmarkBadge(BenchmarkID id, bool overNativeScene, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Stacks the badge on top of its siblings, the scene's native window among them (a plain
    // widget raise does not restack a native child above a foreign window).
    void raiseAbove();
    // One step of the spinner (for a surface that shows the badge in its place).
    void step() { phase_ = (phase_ + 1) % 12; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int spinnerLeft() const;
    QRect spinnerRect() const;  // every pixel a spoke touches

    BenchmarkID id_;
    bool opaque_;
    QString title_;
    int titleWidth_ = 0;
    int phase_ = 0;
};

class BenchmarkAnimationWindowView : public QWidget {
    Q_OBJECT
public:
    BenchmarkAnimationWindowView(BenchmarkID benchmarkID, VisualBenchmarkRequest request,
                                 const LiveStatsCallback& liveUpdate,
                                 std::optional<OutcomeCallback> completion,
                                 const SceneViewOptions& options = {}, QWidget* parent = nullptr);

    // The GPU scene, when this window measures it; otherwise the themed animation.
    MetalBenchmarkSceneView* sceneView() const { return scene_; }
    ThemedBenchmarkAnimationView* themedView() const { return themed_; }
    BenchmarkBadge* badge() const { return badge_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* stage_ = nullptr;
    MetalBenchmarkSceneView* scene_ = nullptr;
    ThemedBenchmarkAnimationView* themed_ = nullptr;
    BenchmarkBadge* badge_ = nullptr;  // over the scene: a child of the top-level window
    QWindow* badgeSurface_ = nullptr;  // Wayland: the badge's own child surface over the scene
};

class BenchmarkAnimationWindowController final : public QObject, public BenchmarkWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BenchmarkAnimationWindowController)
public:
    BenchmarkAnimationWindowController(BenchmarkID benchmarkID, VisualBenchmarkRequest request,
                                       LiveStatsCallback liveUpdate = {},
                                       std::optional<OutcomeCallback> completion = std::nullopt,
                                       const SceneViewOptions& options = {});
    ~BenchmarkAnimationWindowController() override;

    const VisualBenchmarkRequest& request() const { return request_; }
    QWidget* window() const { return window_.get(); }
    BenchmarkAnimationWindowView* view() const { return view_; }

    // Shows the window floating above the others, activated, key and in front.
    void show();
    // The window's closing notification.
    void windowWillClose();

    bool completed() const override { return completed_; }
    void setCompleted(bool completed) override { completed_ = completed; }
    void close() override;

private:
    BenchmarkID benchmarkID_;
    VisualBenchmarkRequest request_;
    LiveStatsCallback liveUpdate_;
    std::optional<OutcomeCallback> completion_;
    bool completed_ = false;
    std::unique_ptr<QWidget> window_;
    BenchmarkAnimationWindowView* view_ = nullptr;
};

}  // namespace tallyforge::windows
