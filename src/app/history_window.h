#pragma once

// The History window: this machine's kept runs newest first, one benchmark's trend over them,
// and the comparison of two selected runs; one selected run opens in the timeline window. The
// history is read on a job queue of the window's own, so a long history never holds up the
// interface. One window per process, made on first request and kept (hidden) when the user
// closes it (Esc or Ctrl+W, as the title bar's button).

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/history_plot_view.h"
#include "app/history_tables.h"
#include "model/benchmark_id.h"
#include "run/job_tracker.h"
#include "run/run_comparison.h"
#include "ui/qt_scheduler.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tallyforge::app {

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
    // Opens the timeline window on the one selected run, the chosen benchmark first; done (or
    // refused, with the reason) once the run is read: timelineShown tells which.
    void showTimeline();

    RunListView* runList() const { return runList_; }
    HistoryPlotView* plot() const { return plot_; }
    CompareTableView* compareTable() const { return compare_; }
    QLabel* compareNotes() const { return compareNotes_; }
    QLabel* status() const { return status_; }
    QComboBox* benchmarkBox() const { return benchmarks_; }
    QPushButton* timelineButton() const { return timeline_; }

signals:
    void runsLoaded();
    void trendLoaded();
    void comparisonShown();
    // `problem` is empty when the timeline window opened.
    void timelineShown(const QString& problem);

private:
    void loadTrend();
    // The one chosen run, when it is a stability test.
    std::optional<std::int64_t> chosenStabilityRun() const;
    void selectionChanged();
    void showComparison(std::int64_t before, std::int64_t after, const std::optional<Comparison>& comparison,
                        const QString& problem);
    void askForExport();

    ui::QtScheduler interface_;   // the reads' results come back through it
    JobQueue reads_{interface_};  // before the widgets go, so no read outlives what it fills
    QLabel* status_ = nullptr;
    QComboBox* benchmarks_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* timeline_ = nullptr;
    HistoryPlotView* plot_ = nullptr;
    RunListView* runList_ = nullptr;
    CompareTableView* compare_ = nullptr;
    QLabel* compareNotes_ = nullptr;
    // The stability test whose loops the plot shows or is reading (none: the trend), so a choice
    // that changes before a read returns still gets its own plot.
    std::optional<std::int64_t> plotted_;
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
