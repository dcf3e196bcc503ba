#pragma once

// The dashboard's stability test panel: while a test runs, its loop, the time left and every
// loop's score as a growing plot; once it ended, the test's verdict and each benchmark's with
// its figures. Like the other panels it paints itself from one state record, and its geometry
// is a pure function of (state, width).

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/stability_progress.h"
#include "ui/stability_watch.h"

namespace tallyforge::ui {

struct StabilityPanelState {
    StabilityPhase phase = StabilityPhase::none;
    QString status;  // stabilityStatusText
    std::vector<StabilitySeries> series;
    std::optional<double> plannedSeconds;  // a test by minutes
    // Once the test ended (completed or stopped): the test's word and line, and each
    // benchmark's figures (stabilityFigureLines), in the test's order.
    std::optional<StabilityWord> word;
    QString testLine;
    std::vector<std::vector<QString>> figures;
    std::vector<std::optional<StabilityWord>> words;  // each benchmark's, beside its figures; none: skipped
    bool operator==(const StabilityPanelState&) const = default;
};

// The state of the watch's test; phase none when the last run was no stability test.
StabilityPanelState stabilityPanelState(const StabilityWatch& watch);

struct StabilityPanelLayout {
    QRectF heading;
    QRectF status;
    std::vector<QRectF> legend;  // one swatch and title per benchmark, wrapping
    QRectF plot;                 // the plot's frame
    std::optional<QRectF> testLine;
    std::vector<QRectF> figures;  // one block per benchmark, in two columns when there is room
    double height = 0;
};

class StabilityPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double plotHeight = 190;

    explicit StabilityPanel(QWidget* parent = nullptr);

    void setState(const StabilityPanelState& state);
    const StabilityPanelState& state() const { return state_; }
    static StabilityPanelLayout layout(const StabilityPanelState& state, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    StabilityPanelState state_;
};

}  // namespace tallyforge::ui
