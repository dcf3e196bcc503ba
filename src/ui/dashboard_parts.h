#pragma once

// The small faces of the dashboard panels. Each is a plain value built from the store's state on
// every redraw; it measures itself (pure, no painting) and paints into the rectangle its panel
// gives it.
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"

class QPainter;

namespace tallyforge::ui {

// The pill face the temperatures and the power share: a square dot (pale when the reading is
// missing), the label and the value shown, on one line.
QSizeF pillSize(const QString& label, const QString& shown, bool compact);
void paintPill(QPainter& painter, QPointF topLeft, const QString& label, const QString& shown,
               const QColor& color, bool compact, bool pale);

struct TemperaturePill {
    QString label;
    QString value;  // a temperature text; "Unavailable" shows a pale dot and "--"
    QColor color;
    bool compact = false;

    bool unavailable() const { return value == QStringLiteral("Unavailable"); }
    QString shownValue() const { return unavailable() ? QStringLiteral("--") : value; }
    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

struct TemperatureStrip {
    TemperatureSnapshot snapshot;
    bool compact = false;

    std::array<TemperaturePill, 2> pills() const;
    double spacing() const { return compact ? 6 : 8; }
    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft) const;
};

struct MeasurementBadge {
    MeasurementLine line;
    QColor tint;

    double idealWidth() const;
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct LiveStat {
    QString label;
    QString value;

    double idealWidth() const;
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct SummaryMetric {
    QString title;
    QString value;
    QString unit;  // none when empty
    QColor tint;

    double idealWidth() const;
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// Items that stand side by side, sharing the width equally, when their ideal widths fit it;
// otherwise one above the other, each at the full width.
struct FitArrangement {
    bool sideBySide = false;
    std::vector<QRectF> frames;  // relative to the arrangement's top-left
    double height = 0;
};
FitArrangement arrangeToFit(const std::vector<double>& idealWidths, const std::vector<double>& heights,
                            double width, double spacing);
// The same for cards that know their own ideal width and height (a LiveStat, a SummaryMetric).
template <typename Card>
FitArrangement arrangeCardsToFit(const std::vector<Card>& cards, double width, double spacing) {
    std::vector<double> widths;
    std::vector<double> heights;
    for (const Card& card : cards) {
        widths.push_back(card.idealWidth());
        heights.push_back(card.height());
    }
    return arrangeToFit(widths, heights, width, spacing);
}

struct RunningExplanation {
    BenchmarkID id = BenchmarkID::cineTile;
    double elapsed = 0;
    double target = 0;
    double progress = 0;
    std::optional<VisualBenchmarkLiveStats> visualStats;

    // "FPS", "Frames", "Min/Max", only with live statistics.
    std::vector<LiveStat> liveStats() const;
    QString timeText() const;
    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

struct EmptyResult {
    BenchmarkID id = BenchmarkID::metalVisual;
    TestRunState state = TestRunState::idle;

    QString caption() const;  // "measuring" while running, else the subtitle
    double height() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// The big score and its "pts", aligned on their baseline.
double scoreRowHeight();
void paintScoreRow(QPainter& painter, QPointF topLeft, double width, const QString& score);

}  // namespace tallyforge::ui
