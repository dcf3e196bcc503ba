#pragma once

// The timeline window: one finished benchmark of a run over time (its rate with the CPU clock,
// the temperatures, power and the other load on one time axis) and, beside it, whether it held
// its pace and its percentiles; a chooser moves between the run's benchmarks and "Export PNG…"
// saves what the window shows. One window per process, made on first request and kept (hidden)
// when the user closes it (Esc or Ctrl+W, as the title bar's button).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/timeline_entries.h"
#include "model/benchmark_id.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tallyforge::app {

class TimelineFactsView;
class TimelinePlotView;

class TimelineView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimelineView)
public:
    explicit TimelineView(QWidget* parent = nullptr);
    ~TimelineView() override;

    // Shows `entries` (a run's results with timelines) under `source` ("This session", "Run 12,
    // ..."), `selected` chosen where the run has it, else its first.
    void setRun(std::vector<TimelineEntry> entries, const QString& source, BenchmarkID selected);
    void selectBenchmark(BenchmarkID id);
    const std::vector<TimelineEntry>& entries() const { return entries_; }
    // The benchmark shown; none when the run has no timeline.
    std::optional<BenchmarkID> shown() const;
    // Writes the plot and its figures, as the window shows them, as a PNG to `path`
    // (atomically); the error as one line, empty when written.
    QString exportPicture(const QString& path) const;

    TimelinePlotView* plot() const { return plot_; }
    TimelineFactsView* facts() const { return facts_; }
    QComboBox* benchmarkBox() const { return benchmarks_; }
    QLabel* source() const { return source_; }
    QPushButton* exportButton() const { return export_; }
    // What a grab for export takes: the plot and the figures beside it.
    QWidget* body() const { return body_; }

private:
    void showChosen();
    void askForExport();

    std::vector<TimelineEntry> entries_;
    QLabel* source_ = nullptr;
    QComboBox* benchmarks_ = nullptr;
    QPushButton* export_ = nullptr;
    QWidget* body_ = nullptr;
    TimelinePlotView* plot_ = nullptr;
    TimelineFactsView* facts_ = nullptr;
};

class TimelineWindowController {
public:
    static TimelineWindowController& shared();
    // Shows the window in front and active with the run given.
    void show(std::vector<TimelineEntry> entries, const QString& source, BenchmarkID selected);
    TimelineView* window() const { return window_; }

    TimelineWindowController(const TimelineWindowController&) = delete;
    TimelineWindowController& operator=(const TimelineWindowController&) = delete;

private:
    TimelineWindowController() = default;
    ~TimelineWindowController() = default;
    QPointer<TimelineView> window_;
};

}  // namespace tallyforge::app
