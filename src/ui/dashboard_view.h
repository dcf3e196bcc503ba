#pragma once

// The right-hand column of the main window: in one scroll area, the title bar it is given, the
// stage, the result and machine panels (side by side from 760 px on), the run summary while
// there is one, and the log. It reads the store on every change and calls no store operation.
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "probes/system_snapshot.h"
#include "run/benchmark_store.h"
#include "run/live_power.h"
#include "ui/result_card_actions.h"

class QScrollArea;

namespace tallyforge::ui {

class VisualStage;
class ResultPanel;
class SystemPanel;
class RunSummaryPanel;
class LogPanel;
class StabilityPanel;
class StabilityWatch;

// Where each item of the dashboard's column goes, inside the scrolled content.
struct DashboardFrames {
    QRect header;
    QRect stage;
    std::optional<QRect> stability;  // while a stability test runs and after it
    QRect result;
    QRect machine;
    std::optional<QRect> summary;
    QRect log;
    int contentHeight = 0;
    bool operator==(const DashboardFrames&) const = default;
};

// The heights the items need at a width.
struct DashboardItemHeights {
    std::function<int(int)> header;
    std::function<int(int)> stability = {};  // empty without a stability test
    std::function<int(int)> result;
    std::function<int(int)> machine;
    std::function<int(int)> summary;  // empty while there is no summary
};

// `width` and `height` are the dashboard's own size (they choose the stage height, the 760 switch
// and the machine panel width); `contentWidth` is the width inside the scroll area.
DashboardFrames dashboardFrames(int width, int height, int contentWidth, const DashboardItemHeights& heights);

class DashboardView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardView)
public:
    // The store must outlive the view. `header` becomes the first item of the scrolled column.
    DashboardView(BenchmarkStore& store, QWidget* header, ResultCardActions actions,
                  QWidget* parent = nullptr);
    // The same with the machine facts given (tests and screenshots; the app uses the other).
    DashboardView(BenchmarkStore& store, QWidget* header, ResultCardActions actions,
                  std::vector<SystemSnapshot::Row> machineRows, QWidget* parent = nullptr);
    ~DashboardView() override;

    // Reads the store's published state into every view; the store's observer calls it.
    void updateFromState();

    // The machine's power now, beside the temperatures; without one the power reads
    // "Unavailable". The monitor must outlive the view (or be replaced first).
    void setLivePower(LivePowerMonitor* monitor);
    // Where a benchmark's record (its energy figures) comes from: the store's recorder unless
    // set (tests and screenshots hand in their own). Null: nothing recorded.
    using ResultRecords = std::function<const ResultRecord*(BenchmarkID)>;
    void setResultRecords(ResultRecords records);
    // Places the items for the current size and the panels' heights.
    void relayout();

    const DashboardFrames& frames() const { return frames_; }
    QWidget* header() const { return header_; }
    VisualStage* stage() const { return stage_; }
    ResultPanel* resultPanel() const { return result_; }
    SystemPanel* systemPanel() const { return machine_; }
    RunSummaryPanel* summaryPanel() const { return summary_; }
    LogPanel* logPanel() const { return log_; }
    StabilityPanel* stabilityPanel() const { return stability_; }
    // The stability test beside the store, which the app's history and cards read too.
    const StabilityWatch& stabilityWatch() const { return *watch_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ResultRecord* recordOf(BenchmarkID id) const;

    BenchmarkStore& store_;
    ResultCardActions actions_;
    std::unique_ptr<StabilityWatch> watch_;  // observes the store before this view does
    int observerToken_ = 0;
    LivePowerMonitor* livePower_ = nullptr;
    int livePowerToken_ = 0;
    ResultRecords records_;
    // The benchmarks of the run under way or of the last one, in order: the summary's energy
    // is theirs.
    std::vector<BenchmarkID> runIDs_;
    QScrollArea* scrollArea_;
    QWidget* content_;
    QWidget* header_;
    VisualStage* stage_;
    StabilityPanel* stability_;
    ResultPanel* result_;
    SystemPanel* machine_;
    RunSummaryPanel* summary_;
    LogPanel* log_;
    DashboardFrames frames_;
};

}  // namespace tallyforge::ui
