#pragma once

// The History window: this machine's kept runs newest first, one benchmark's trend over them,
// and the comparison of two selected runs. The history is read on a worker of the window's own,
// so a long history never holds up the interface. One window per process, made on first request
// and kept (hidden) when the user closes it.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/history_plot_view.h"
#include "app/history_tables.h"
#include "model/benchmark_id.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tallyforge::app {

// One worker thread running the window's reads in order; each result comes back on the
// interface thread through the window's event queue.
class HistoryWorker {
public:
    HistoryWorker();
    ~HistoryWorker();  // waits for the read in flight; the queued ones are dropped
    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;
    void post(std::function<void()> job);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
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
    void askForExport();

    HistoryWorker worker_;
    unsigned trendGeneration_ = 0;
    unsigned compareGeneration_ = 0;
    QLabel* status_ = nullptr;
    QComboBox* benchmarks_ = nullptr;
    QPushButton* export_ = nullptr;
    HistoryPlotView* plot_ = nullptr;
    RunListView* runList_ = nullptr;
    CompareTableView* compare_ = nullptr;
    QLabel* compareNotes_ = nullptr;
};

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
