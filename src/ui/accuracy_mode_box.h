#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "run/benchmark_store.h"

namespace tallyforge::ui {

// A small on/off switch painted as a capsule with a knob.
class PaintedSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 17}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sidebar box with the Accuracy Mode switch: it sets the store's accuracyMode and is
// enabled only while no run is active.
class AccuracyModeBox final : public QWidget {
    Q_OBJECT
public:
    AccuracyModeBox(BenchmarkStore& store, QWidget* parent = nullptr);

    void updateFromState();
    PaintedSwitch* toggle() const { return switch_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BenchmarkStore& store_;
    PaintedSwitch* switch_;
    bool on_ = false;
};

}  // namespace tallyforge::ui
