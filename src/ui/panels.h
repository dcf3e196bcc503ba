#pragma once

// The dashboard's panels below the stage. Each is a widget that paints itself from one state
// record: setState() is its only update entry, it repaints only when the record changed, and
// its geometry is a pure function of (state, width) that tests call without painting.
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "probes/system_snapshot.h"
#include "run/live_power.h"
#include "run/run_summary.h"
#include "ui/dashboard_parts.h"
#include "ui/result_energy.h"

class QScrollArea;

namespace tallyforge::ui {

class SaveResultCardButton;

// --- the result of the selected benchmark ---------------------------------------------------

struct ResultPanelState {
    BenchmarkID id = BenchmarkID::metalVisual;
    BenchmarkRowState row;
    double elapsed = 0;
    double target = 0;
    double progress = 0;
    std::optional<VisualBenchmarkLiveStats> visualStats;
    TemperatureSnapshot temperature;
    // The outcome's energy figures; none where nothing was recorded beside it.
    std::optional<ResultEnergy> energy = std::nullopt;
    bool operator==(const ResultPanelState&) const = default;
};

struct ResultPanelLayout {
    QRectF heading;
    std::optional<QRectF> explanation;
    // With an outcome: the score row, one or two badges, the detail, the duration, the button.
    std::optional<QRectF> score;
    std::vector<QRectF> badges;
    bool badgesSideBySide = false;
    QRectF detail;
    // With energy figures: the energy, mean power and points per watt cards and the basis under
    // them; or, where the power could not be read, one pill saying why.
    std::vector<QRectF> energyCards;
    bool energyCardsSideBySide = false;
    std::optional<QRectF> energyBasis;
    std::optional<QRectF> powerState;
    QRectF duration;
    QRectF button;
    // Without one: the empty result.
    std::optional<QRectF> empty;
    double height = 0;
};

class ResultPanel : public QWidget {
    Q_OBJECT
public:
    explicit ResultPanel(QWidget* parent = nullptr);

    void setState(const ResultPanelState& state);
    const ResultPanelState& state() const { return state_; }
    // An empty action leaves the Save button disabled.
    void setSaveAction(std::function<void(const ResultPanelState&)> save);
    SaveResultCardButton* saveButton() const { return saveButton_; }

    // "Ready", "Running", "Complete", "Unavailable" or "Failed", and its colour.
    static QString statusText(TestRunState state);
    static QColor statusColor(TestRunState state, BenchmarkID id);
    // The running explanation, only for a running benchmark without a live stage; live frame
    // statistics only for the GPU Visual Tour.
    static std::optional<RunningExplanation> explanation(const ResultPanelState& state);
    static std::vector<MeasurementBadge> badges(const ResultPanelState& state);
    // "Energy", "Mean Power", "Points per Watt" of a result whose power was read.
    static std::vector<SummaryMetric> energyMetrics(const ResultEnergy& energy);
    static ResultPanelLayout layout(const ResultPanelState& state, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    ResultPanelState state_;
    std::function<void(const ResultPanelState&)> save_;
    SaveResultCardButton* saveButton_;
};

// --- the machine ----------------------------------------------------------------------------

struct SystemPanelState {
    TemperatureSnapshot temperature;
    std::optional<LivePower> power = LivePower{};  // none: not read yet
    bool operator==(const SystemPanelState&) const = default;
};

struct SystemPanelLayout {
    QRectF heading;
    QRectF strip;
    QRectF power;  // beside the temperatures where they leave room, else under them
    struct Row {
        QRectF title;
        QRectF value;
        QRectF divider;
    };
    std::vector<Row> rows;
    double height = 0;
};

class SystemPanel : public QWidget {
    Q_OBJECT
public:
    // `rows` are the machine facts, in order (the app passes SystemSnapshot::rows()).
    explicit SystemPanel(std::vector<SystemSnapshot::Row> rows, QWidget* parent = nullptr);

    void setState(const SystemPanelState& state);
    const SystemPanelState& state() const { return state_; }
    const std::vector<SystemSnapshot::Row>& rows() const { return rows_; }
    static SystemPanelLayout layout(const std::vector<SystemSnapshot::Row>& rows,
                                    const SystemPanelState& state, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SystemSnapshot::Row> rows_;
    SystemPanelState state_;
};

// --- the run summary ------------------------------------------------------------------------

struct RunSummaryPanelState {
    RunSummary summary;
    BenchmarkRows rows;
    double globalScore = 0;
    // The run's energy; none where nothing was recorded beside the outcomes.
    std::optional<RunEnergy> energy = std::nullopt;
    bool operator==(const RunSummaryPanelState&) const = default;
};

struct RunSummaryPanelLayout {
    QRectF heading;
    QRectF finishedAt;
    std::vector<QRectF> cards;
    bool cardsSideBySide = false;
    // Under the cards, as wide as one of them: the run's energy, its basis beside it (under it
    // when the cards are stacked).
    std::optional<QRectF> energyCard;
    std::optional<QRectF> energyBasis;
    QRectF button;
    double height = 0;
};

class RunSummaryPanel : public QWidget {
    Q_OBJECT
public:
    explicit RunSummaryPanel(QWidget* parent = nullptr);

    void setState(const RunSummaryPanelState& state);
    const RunSummaryPanelState& state() const { return state_; }
    void setSaveAction(std::function<void(const RunSummaryPanelState&)> save);
    SaveResultCardButton* saveButton() const { return saveButton_; }

    // The six cards: Total Score, Completed, Issues, Duration, Peak CPU, Peak GPU.
    static std::vector<SummaryMetric> metrics(const RunSummary& summary);
    // "Energy": the run's energy, or why there is none.
    static SummaryMetric energyMetric(const RunEnergy& energy);
    // The finish time as hours and minutes in the user's locale.
    static QString finishedAtText(const RunSummary& summary);
    static RunSummaryPanelLayout layout(const RunSummaryPanelState& state, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    RunSummaryPanelState state_;
    std::function<void(const RunSummaryPanelState&)> save_;
    SaveResultCardButton* saveButton_;
};

// --- the log --------------------------------------------------------------------------------

class LogLinesView;

class LogPanel : public QWidget {
    Q_OBJECT
public:
    explicit LogPanel(QWidget* parent = nullptr);

    // Scrolls so the last line sits at the bottom whenever the lines change (an append to a
    // full log changes them without changing their count).
    void setLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& lines() const;
    // The rows drawn, in order: a line wider than the log wraps onto several, so none is cut.
    const std::vector<QString>& shownRows() const;
    QScrollArea* scrollArea() const { return scrollArea_; }
    // Where line `index` is drawn inside the scrolled column (all of its rows).
    QRectF lineRect(int index) const;

    static double lineHeight();
    static constexpr double lineSpacing = 4;
    // The height of the scroll area in `available` points: as many whole lines as fit (at least
    // one), so with the last line at the bottom the top one is never cut; the rest stays blank
    // below it.
    static int visibleHeight(double available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollToLastLine();

    QScrollArea* scrollArea_;
    LogLinesView* linesView_;
};

// A heading of the panels: an icon before a label in the headline style.
double panelHeadingHeight();

}  // namespace tallyforge::ui

namespace tallyforge::ui {
// Slim square scroll bars that belong to the dark window, always shown.
void applyDarkScrollBars(QScrollArea* area);
}  // namespace tallyforge::ui
