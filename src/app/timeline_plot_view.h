#pragma once

// One pass's timeline as a plot: a lane per kind of reading over one time axis, drawn with the
// plot kit. The pointer or the arrow keys choose a sample: a vertical rule marks it and a tooltip
// gives its readings; a screen reader gets the plot's name, a summary and the chosen sample.

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

#include "app/chosen_point_view.h"
#include "app/timeline_plot.h"
#include "model/benchmark_id.h"
#include "run/timeline.h"

namespace tallyforge::app {

class TimelinePlotView : public ChosenPointView {
    Q_OBJECT
public:
    explicit TimelinePlotView(QWidget* parent = nullptr);

    void setTimeline(BenchmarkID benchmark, Timeline timeline);
    const Timeline& timeline() const { return timeline_; }
    BenchmarkID benchmark() const { return benchmark_; }
    // Where everything goes at the view's current size (lanes below the title strip).
    const TimelineGeometry& geometry() const;
    // chosen() is an index into timeline().samples.

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    std::size_t pointCount() const override { return timeline_.samples.size(); }
    std::optional<std::size_t> indexAt(QPointF position) const override;
    QString pointText(std::size_t index) const override;
    // The column of the sample's rule and rings.
    QRect marksArea(std::size_t index) const override;
    // Beside the rule, near the top of the lanes, as the pointer's tooltip would be.
    QPointF tipAt(std::size_t index) const override;
    QString summary() const override;

private:
    BenchmarkID benchmark_ = BenchmarkID::cpuInteger;
    Timeline timeline_;
    mutable std::optional<TimelineGeometry> geometry_;  // for the current size
};

}  // namespace tallyforge::app
