#pragma once

// The wide band at the top of the dashboard: the live "now testing" display of a running
// benchmark that has no window of its own, else a poster, with the category badge and the
// compact temperature pills (and the power beside them, where the badge leaves room) laid over both.
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "run/live_power.h"
#include "ui/dashboard_rules.h"

class QPainter;

namespace tallyforge::ui {

// The live display of a running CPU, memory or storage benchmark.
struct InlineBenchmarkStageView {
    BenchmarkID id = BenchmarkID::cpuInteger;
    double elapsed = 0;
    double target = 0;
    double progress = 0;

    struct Layout {
        QRectF iconWell;
        QRectF nowTesting;
        QRectF title;
        QRectF timeChip;
        QRectF status;
        QRectF percent;
        QRectF bar;
        QRectF explanation;
    };
    InlineStageNumbers numbers() const { return inlineStageNumbers(elapsed, target, progress); }
    Layout layout(QSizeF size) const;
    // Draws into `rect`; with a `dirty` region (in the same coordinates) only the pieces that meet
    // it, since laying out text is most of the cost and a clock tick changes four small places.
    void paint(QPainter& painter, const QRectF& rect, const QRegion& dirty = {}) const;
};

// The poster: the "StagePoster" picture (or the stage colour without one), dimmed, with the
// benchmark's icon and "benchmark ready" in the middle.
struct BenchmarkPosterView {
    BenchmarkID id = BenchmarkID::metalVisual;

    // Decoded from the resources; absent when missing or unreadable.
    static std::optional<QImage> posterImage();
    // The picture scaled to fill `size`, aspect kept, overflow cut off (cached for the last size;
    // the decoded picture is kept only briefly, for the next sizes of a resize).
    static QPixmap posterFill(QSize size, qreal devicePixelRatio);
    QRectF captionTag(QSizeF size) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct VisualStageState {
    BenchmarkID selectedID = BenchmarkID::metalVisual;
    bool isRunning = false;
    double elapsed = 0;
    double target = 0;
    double progress = 0;
    TemperatureSnapshot temperature;
    std::optional<LivePower> power = LivePower{};  // none: not read yet
    bool operator==(const VisualStageState&) const = default;
};

class VisualStage : public QWidget {
    Q_OBJECT
public:
    explicit VisualStage(QWidget* parent = nullptr);

    void setState(const VisualStageState& state);
    const VisualStageState& state() const { return state_; }
    StageContent content() const { return stageContent(state_.selectedID, state_.isRunning); }

    struct Overlay {
        QRectF badge;
        QRectF badgeIcon;
        QRectF badgeLabel;
        std::optional<QRectF> spinner;
        QRectF strip;
        std::optional<QRectF> power;  // left of the strip, clear of the badge
    };
    static Overlay overlay(const VisualStageState& state, QSizeF size);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinnerTimer();

    VisualStageState state_;
};

}  // namespace tallyforge::ui
