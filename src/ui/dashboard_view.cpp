/*
 * Builds the dashboard's scrolled column and keeps it in step with the store. Store changes, power
 * readings and a new record source run updateFromState, which hands each panel its state, and then
 * relayout, which asks the panels how tall they are. That order matters, because the heights and
 * the presence of the optional panels depend on the state just set. A resize or a layout request
 * from the header needs relayout alone. The placing itself is done by dashboardFrames, which works
 * only on numbers and height callbacks and touches no widget.
 */
#include "ui/dashboard_view.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "look/app_theme.h"
#include "run/system_snapshot_rows.h"
#include "ui/dashboard_rules.h"
#include "ui/panels.h"
#include "ui/save_result_card_button.h"
#include "ui/stability_panel.h"
#include "ui/stability_watch.h"
#include "ui/visual_stage.h"

namespace tallyforge::ui {

using namespace look;

// Walks down the column with y as the top of the next item. The result and machine callbacks must
// be set, since calling an empty std::function throws; an empty header callback gives height 0,
// and empty stability or summary callbacks leave those frames unset.
DashboardFrames dashboardFrames(int width, int height, int contentWidth,
                                const DashboardItemHeights& heights) {
    const DashboardGeometry geometry = dashboardGeometry(width, height);
    const int pad = static_cast<int>(kDashboardPadding);
    const int gap = static_cast<int>(kDashboardSpacing);
    const int inner = std::max(1, contentWidth - 2 * pad);
    DashboardFrames frames;
    int y = pad;
    frames.header = QRect(pad, y, inner, heights.header ? heights.header(inner) : 0);
    y += frames.header.height() + gap;
    frames.stage = QRect(pad, y, inner, static_cast<int>(std::round(geometry.stageHeight)));
    y += frames.stage.height() + gap;
    // An absent panel takes neither height nor gap, so the items below close up.
    if (heights.stability) {
        frames.stability = QRect(pad, y, inner, heights.stability(inner));
        y += frames.stability->height() + gap;
    }
    if (geometry.sideBySide) {
        const int machineWidth = static_cast<int>(std::round(geometry.machinePanelWidth));
        // With a dashboard width of 800 and a content width of 790, inner is 758 and the machine
        // panel 256, which leaves 758 - 14 - 256 = 488 for the result; the machine panel then ends
        // at 774, the padding short of the edge.
        const int resultWidth = std::max(1, inner - gap - machineWidth);
        frames.result = QRect(pad, y, resultWidth, heights.result(resultWidth));
        frames.machine = QRect(pad + resultWidth + gap, y, machineWidth, heights.machine(machineWidth));
        // Each panel keeps its own height, and the next item starts below the taller one.
        y += std::max(frames.result.height(), frames.machine.height()) + gap;
    } else {
        frames.result = QRect(pad, y, inner, heights.result(inner));
        y += frames.result.height() + gap;
        frames.machine = QRect(pad, y, inner, heights.machine(inner));
        y += frames.machine.height() + gap;
    }
    if (heights.summary) {
        frames.summary = QRect(pad, y, inner, heights.summary(inner));
        y += frames.summary->height() + gap;
    }
    frames.log = QRect(pad, y, inner, static_cast<int>(kLogPanelHeight));
    y += frames.log.height();
    frames.contentHeight = y + pad;
    return frames;
}

namespace {
// The scrolled column's background.
class DashboardContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::background());
    }
};
}  // namespace

DashboardView::DashboardView(BenchmarkStore& store, QWidget* header, ResultCardActions actions,
                             QWidget* parent)
    : DashboardView(store, header, std::move(actions), SystemSnapshot::rows(), parent) {}

// Members are initialised in the order the header declares them, so content_ must stay declared
// before the panels that take it as their parent. A null header is replaced by an empty widget, so
// header_ can be used without a check.
DashboardView::DashboardView(BenchmarkStore& store, QWidget* header, ResultCardActions actions,
                             std::vector<SystemSnapshot::Row> machineRows, QWidget* parent)
    : QWidget(parent),
      store_(store),
      actions_(std::move(actions)),
      watch_(std::make_unique<StabilityWatch>(store)),
      scrollArea_(new QScrollArea(this)),
      content_(new DashboardContent(nullptr)),
      header_(header != nullptr ? header : new QWidget()),
      stage_(new VisualStage(content_)),
      stability_(new StabilityPanel(content_)),
      result_(new ResultPanel(content_)),
      machine_(new SystemPanel(std::move(machineRows), content_)),
      summary_(new RunSummaryPanel(content_)),
      log_(new LogPanel(content_)) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::background());
    setPalette(palette);
    setAutoFillBackground(true);

    header_->setParent(content_);
    // Lets eventFilter notice when the header asks for a new layout, as its height is part of the
    // column.
    header_->installEventFilter(this);
    applyDarkScrollBars(scrollArea_);
    // relayout sizes the content itself; a resizable scroll area would override that size.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setWidget(content_);
    scrollArea_->viewport()->setPalette(palette);
    scrollArea_->viewport()->setAutoFillBackground(true);
    summary_->hide();
    stability_->hide();

    if (actions_.saveBenchmark) {
        result_->setSaveAction([this](const ResultPanelState& state) {
            // The outcome is optional, so without one the save request does nothing.
            if (state.row.outcome)
                actions_.saveBenchmark(window(), state.id, *state.row.outcome, state.temperature);
        });
    }
    if (actions_.saveSuite) {
        summary_->setSaveAction([this](const RunSummaryPanelState& state) {
            actions_.saveSuite(window(), state.summary, state.rows, state.globalScore);
        });
    }

    observerToken_ = store_.addObserver([this](StoreChange change) {
        // Cleared when a run starts, not when it ends, so the finished run's benchmarks stay known
        // for the summary's energy. Both list updates come before updateFromState, which reads the
        // list.
        if (change == StoreChange::runActive && store_.isRunActive()) runIDs_.clear();
        if (change == StoreChange::runningID && store_.runningID() &&
            std::find(runIDs_.begin(), runIDs_.end(), *store_.runningID()) == runIDs_.end())
            runIDs_.push_back(*store_.runningID());
        updateFromState();
        // A clock tick moves numbers only; no panel changes its height.
        if (change != StoreChange::clock) relayout();
    });
    // The observer reports only later changes, so the state the store already has is read once
    // here.
    updateFromState();
    relayout();
}

// Both callbacks capture this view, so they must be gone before it is.
DashboardView::~DashboardView() {
    store_.removeObserver(observerToken_);
    if (livePower_ != nullptr) livePower_->removeObserver(livePowerToken_);
}

void DashboardView::setLivePower(LivePowerMonitor* monitor) {
    // The token belongs to the old monitor and has to be used before the pointer is replaced.
    // Passing null only detaches.
    if (livePower_ != nullptr) livePower_->removeObserver(livePowerToken_);
    livePower_ = monitor;
    // A new reading may widen a pill: the machine panel's height can change with it.
    if (livePower_ != nullptr)
        livePowerToken_ = livePower_->addObserver([this] {
            updateFromState();
            relayout();
        });
    updateFromState();
    relayout();
}

void DashboardView::setResultRecords(ResultRecords records) {
    records_ = std::move(records);
    updateFromState();
    relayout();
}

const ResultRecord* DashboardView::recordOf(BenchmarkID id) const {
    // Once a source is set it alone answers: a null from it means no record, and the store's
    // recorder is not asked.
    if (records_) return records_(id);
    const RunConditionsRecorder* recorder = store_.conditions();
    return recorder != nullptr ? recorder->result(id) : nullptr;
}

void DashboardView::updateFromState() {
    const BenchmarkID selected = store_.selectedID();
    const auto running = store_.runningID();
    const auto rowEntry = store_.rows().find(selected);
    // A benchmark the store has no row for is shown with a default row.
    const BenchmarkRowState row = rowEntry != store_.rows().end() ? rowEntry->second : BenchmarkRowState{};
    const double elapsed = store_.currentRunElapsed();
    const double target = store_.currentRunTargetSeconds();
    const double progress = store_.currentRunProgress();
    const TemperatureSnapshot& temperature = store_.temperatureSnapshot();
    // Without a monitor this holds a default LivePower, not an empty optional.
    const std::optional<LivePower> power = livePower_ != nullptr ? livePower_->current() : LivePower{};

    stage_->setState({selected, running.has_value() && *running == selected, elapsed, target, progress,
                      temperature, power});
    std::optional<ResultEnergy> energy;
    // Energy is looked up only for a finished result, and stays unset when that benchmark has no
    // record.
    if (row.outcome) {
        if (const ResultRecord* record = recordOf(selected)) energy = resultEnergy(*record);
    }
    result_->setState(
        {selected, row, elapsed, target, progress, store_.visualLiveStats(), temperature, energy});
    machine_->setState({temperature, power});
    if (const auto& summary = store_.runSummary()) {
        std::optional<RunEnergy> runEnergyFigures;
        std::vector<const ResultRecord*> records;
        for (const BenchmarkID id : runIDs_) records.push_back(recordOf(id));
        // The list may contain nulls for benchmarks without a record; it is passed on as long as
        // at least one entry is real.
        if (std::any_of(records.begin(), records.end(), [](const ResultRecord* r) { return r != nullptr; }))
            runEnergyFigures = runEnergy(records);
        summary_->setState({*summary, store_.rows(), store_.totalScore(), runEnergyFigures});
    }
    const StabilityPanelState stability = stabilityPanelState(*watch_);
    const bool showStability = stability.phase != StabilityPhase::none;
    if (showStability) stability_->setState(stability);
    // isVisibleTo ignores whether the window itself is on screen, where isVisible would report
    // false for a panel that is merely waiting for it. Setting visibility only on a difference
    // avoids needless layout work on each update.
    if (stability_->isVisibleTo(content_) != showStability) stability_->setVisible(showStability);
    const bool showSummary = store_.runSummary().has_value();
    if (summary_->isVisibleTo(content_) != showSummary) summary_->setVisible(showSummary);
    const auto& lines = store_.logLines();
    log_->setLines(std::vector<std::string>(lines.begin(), lines.end()));
}

void DashboardView::resizeEvent(QResizeEvent*) {
    scrollArea_->setGeometry(rect());
    relayout();
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base class result is returned, so the header still handles
    // it.
    if (watched == header_ && event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::eventFilter(watched, event);
}

void DashboardView::relayout() {
    // The scroll bar's width is set aside whether or not the bar is showing, so its appearance
    // cannot change the panels' widths and with them their heights.
    const int contentWidth = std::max(1, width() - scrollArea_->verticalScrollBar()->sizeHint().width());
    DashboardItemHeights heights;
    heights.header = [this](int width) {
        return header_->hasHeightForWidth() ? header_->heightForWidth(width) : header_->sizeHint().height();
    };
    // Reads the flag that updateFromState sets through setVisible, so it is right even before the
    // window is shown.
    if (!stability_->isHidden())
        heights.stability = [this](int width) { return stability_->heightForWidth(width); };
    heights.result = [this](int width) { return result_->heightForWidth(width); };
    heights.machine = [this](int width) { return machine_->heightForWidth(width); };
    if (store_.runSummary()) heights.summary = [this](int width) { return summary_->heightForWidth(width); };
    const DashboardFrames frames = dashboardFrames(width(), height(), contentWidth, heights);
    // The width is compared as well because equal frames do not prove it: content widths of 20 and
    // 30 both give an inner width of 1.
    if (frames == frames_ && content_->width() == contentWidth) return;
    frames_ = frames;
    content_->resize(contentWidth, frames.contentHeight);
    header_->setGeometry(frames.header);
    stage_->setGeometry(frames.stage);
    if (frames.stability) stability_->setGeometry(*frames.stability);
    result_->setGeometry(frames.result);
    machine_->setGeometry(frames.machine);
    if (frames.summary) summary_->setGeometry(*frames.summary);
    log_->setGeometry(frames.log);
}

}  // namespace tallyforge::ui
