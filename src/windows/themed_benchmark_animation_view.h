#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "model/benchmark_id.h"

namespace tallyforge::windows {

// The decorative stage of a benchmark window: redrawn every 0.05 s from the clock alone.
class ThemedBenchmarkAnimationView : public QWidget {
    Q_OBJECT
public:
    using WallClock = std::function<double()>;  // seconds

    explicit ThemedBenchmarkAnimationView(BenchmarkID id, QWidget* parent = nullptr);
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
};

}  // namespace tallyforge::windows
