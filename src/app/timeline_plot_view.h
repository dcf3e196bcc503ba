#pragma once

// One pass's timeline as a plot: a lane per kind of reading over one time axis, drawn with the
// plot kit. The pointer or the arrow keys choose a sample: a vertical rule marks it and a tooltip
// gives its readings; a screen reader gets the plot's name, a summary and the chosen sample.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "app/timeline_plot.h"
#include "model/benchmark_id.h"
#include "run/timeline.h"

namespace tallyforge::app {

class TimelinePlotView : public QWidget {
    Q_OBJECT
public:
    // The strip above the lanes for the title; the plot's geometry starts below it.
    static constexpr double titleHeight = 22;

    explicit TimelinePlotView(QWidget* parent = nullptr);

    void setTimeline(BenchmarkID benchmark, Timeline timeline);
    const Timeline& timeline() const { return timeline_; }
    BenchmarkID benchmark() const { return benchmark_; }
    // Where everything goes at the view's current size (lanes below the title strip).
    const TimelineGeometry& geometry() const;
    // The sample the pointer or the keyboard chose, as an index into timeline().samples.
    std::optional<std::size_t> chosen() const { return chosen_; }
    // The hover text at `position` (in the view's coordinates), empty away from the lanes.
    QString hoverText(QPointF position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void choose(std::optional<std::size_t> index);
    // Repaints the column of the chosen sample's rule and rings.
    void updateChosen();
    void describe();

    BenchmarkID benchmark_ = BenchmarkID::cpuInteger;
    Timeline timeline_;
    mutable std::optional<TimelineGeometry> geometry_;  // for the current size
    std::optional<std::size_t> chosen_;
};

}  // namespace tallyforge::app
