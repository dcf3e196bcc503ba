#pragma once

// The History window: this machine's kept runs newest first, one benchmark's trend over them,
// and the comparison of two selected runs. The history is read on a job queue of the window's
// own, so a long history never holds up the interface. One window per process, made on first
// request and kept (hidden) when the user closes it (Esc or Ctrl+W, as the title bar's button).

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/history_plot.h"
#include "app/history_tables.h"
#include "model/benchmark_id.h"
#include "run/job_tracker.h"
#include "run/run_comparison.h"
#include "ui/qt_scheduler.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tallyforge::app {

// The trend plot, painted with the app's own painting; hover shows a point's values.
class HistoryPlotView : public QWidget {
    Q_OBJECT
public:
    // The strip above the plot for its title and legend; the plot's geometry starts below it.
    static constexpr double titleHeight = 22;

    explicit HistoryPlotView(QWidget* parent = nullptr);

    void setTrend(std::vector<TrendPoint> points, BenchmarkID benchmark, QString message);
    const std::vector<TrendPoint>& points() const { return points_; }
    // The plot as a picture of `size` (the view's own size when empty), for export.
    QImage image(QSize size = {}) const;
    // The hover text at `position`, or empty when no point is near it.
    QString hoverText(QPointF position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paint(QPainter& painter, QSizeF size, const PlotGeometry& geometry) const;
    const PlotGeometry& geometry() const;
    // Repaints only around the hovered point, where its highlight ring goes.
    void updateHovered();

    std::vector<TrendPoint> points_;
    BenchmarkID benchmark_ = BenchmarkID::cpuInteger;
    QString message_;                               // shown instead of a plot when there are no points
    mutable std::optional<PlotGeometry> geometry_;  // for the current size
    std::optional<std::size_t> hovered_;
};

class HistoryView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryView)
public:
    explicit HistoryView(QWidget* parent = nullptr);
    ~HistoryView() override;

    // Reads the history again: the runs, and the trend of the chosen benchmark. The runs chosen
    // stay chosen, and so their comparison stays.
    void reload();
    void selectBenchmark(BenchmarkID id);
    // Writes the plot as a PNG to `path` (atomically); the error as one line, empty when written.
    QString exportPlot(const QString& path) const;

    RunListView* runList() const { return runList_; }
    HistoryPlotView* plot() const { return plot_; }
    CompareTableView* compareTable() const { return compare_; }
    QLabel* compareNotes() const { return compareNotes_; }
    QLabel* status() const { return status_; }
    QComboBox* benchmarkBox() const { return benchmarks_; }

signals:
    void runsLoaded();
    void trendLoaded();
    void comparisonShown();

private:
    void loadTrend();
    void selectionChanged();
    void showComparison(std::int64_t before, std::int64_t after, const std::optional<Comparison>& comparison,
                        const QString& problem);
    void askForExport();

    ui::QtScheduler interface_;   // the reads' results come back through it
    JobQueue reads_{interface_};  // before the widgets go, so no read outlives what it fills
    QLabel* status_ = nullptr;
    QComboBox* benchmarks_ = nullptr;
    QPushButton* export_ = nullptr;
    HistoryPlotView* plot_ = nullptr;
    RunListView* runList_ = nullptr;
    CompareTableView* compare_ = nullptr;
    QLabel* compareNotes_ = nullptr;
};

// The comparison's rows as the table shows them: the verdict in the app's words, and in its
// tooltip the spreads and p where the rule had them.
std::vector<CompareRowText> compareRowTexts(const Comparison& comparison);

class HistoryWindowController {
public:
    static HistoryWindowController& shared();
    // Shows the window in front and active, reading the history afresh.
    void show();
    // A run was kept: an open window reads the history again, keeping the runs chosen in it.
    void runKept();
    HistoryView* window() const { return window_; }

    HistoryWindowController(const HistoryWindowController&) = delete;
    HistoryWindowController& operator=(const HistoryWindowController&) = delete;

private:
    HistoryWindowController() = default;
    ~HistoryWindowController() = default;
    QPointer<HistoryView> window_;
};

}  // namespace tallyforge::app
