#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "model/benchmark_id.h"

namespace tallyforge::windows {

class ThemedFramePainter;

// The decorative stage of a benchmark window: redrawn every 0.05 s from the clock alone. The
// frames are drawn on a thread of the view's own that yields to every other (ThemedFramePainter),
// and the view repaints only where a frame differs from the one before; until the first has been
// drawn there, and after a resize, the view draws on this thread.
class ThemedBenchmarkAnimationView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemedBenchmarkAnimationView)
public:
    using WallClock = std::function<double()>;  // seconds

    explicit ThemedBenchmarkAnimationView(BenchmarkID id, QWidget* parent = nullptr);
    ~ThemedBenchmarkAnimationView() override;
    BenchmarkID id() const { return id_; }
    // Tests pin the clock so two views can be compared.
    void setClock(WallClock clock) { clock_ = std::move(clock); }
    static double wallSeconds();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BenchmarkID id_;
    WallClock clock_;
    QTimer timeline_;
    std::unique_ptr<ThemedFramePainter> painter_;
};

}  // namespace tallyforge::windows
