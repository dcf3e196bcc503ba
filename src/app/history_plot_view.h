#pragma once

// The History window's trend plot: one benchmark's score over the kept runs, drawn with the plot
// kit. The pointer or the arrow keys choose a run and show its values; a screen reader gets the
// plot's name, a summary of what it shows and the chosen run.

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/chosen_point_view.h"
#include "app/history_plot.h"
#include "model/benchmark_id.h"

namespace tallyforge::app {

class HistoryPlotView : public ChosenPointView {
    Q_OBJECT
public:
    explicit HistoryPlotView(QWidget* parent = nullptr);

    void setTrend(std::vector<TrendPoint> points, BenchmarkID benchmark, QString message);
    // One stability test's loops instead of the runs (runID holds each loop's number), until
    // the next setTrend.
    void setLoops(std::vector<TrendPoint> points, BenchmarkID benchmark, std::int64_t runID, int failedLoops);
    // The stability test run whose loops are shown, if any.
    std::optional<std::int64_t> loopsOf() const { return loopsOf_; }
    const std::vector<TrendPoint>& points() const { return points_; }
    // The plot as a picture of `size` (the view's own size when empty), for export; without the
    // chosen run's ring or the focus frame.
    QImage image(QSize size = {}) const;
    // chosen() is an index into points().

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    std::size_t pointCount() const override { return points_.size(); }
    std::optional<std::size_t> indexAt(QPointF position) const override;
    QString pointText(std::size_t index) const override;
    // The run's ring.
    QRect marksArea(std::size_t index) const override;
    // Below the ring, as the pointer's tooltip would be, never over the point itself.
    QPointF tipAt(std::size_t index) const override;
    QString summary() const override;

private:
    // The plot without the chosen run's ring or the focus frame.
    void paint(QPainter& painter, QSizeF size, const PlotGeometry& geometry) const;
    const PlotGeometry& geometry() const;
    // Forgets the geometry and the picture drawn from it, when the points or the size change.
    void replot();
    QString name() const;

    std::vector<TrendPoint> points_;
    BenchmarkID benchmark_ = BenchmarkID::cpuInteger;
    QString message_;                               // shown instead of a plot when there are no points
    mutable std::optional<PlotGeometry> geometry_;  // for the current size
    QPixmap picture_;  // the plot without the marks, for the current points and size
    std::optional<std::int64_t> loopsOf_;
    int failedLoops_ = 0;
};

}  // namespace tallyforge::app
