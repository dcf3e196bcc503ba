#pragma once

// A stability test as the main window shows it: the loop and the time left while it runs, each
// benchmark's loop scores over the test's time as a growing plot, and at the end the verdicts
// with their figures. Pure functions of the test's state and a size, so the texts and the plot's
// geometry are checked without painting.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "look/plot_kit.h"
#include "model/benchmark_id.h"
#include "run/stability_loop.h"
#include "ui/stability_watch.h"

namespace tallyforge::ui {

// One loop of one benchmark: when it started (seconds since the test began) and its score; no
// score for a loop that failed.
struct StabilityLoopPoint {
    double seconds = 0;
    std::optional<double> score;
    bool operator==(const StabilityLoopPoint&) const = default;
};
struct StabilitySeries {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::vector<StabilityLoopPoint> loops;
    bool operator==(const StabilitySeries&) const = default;
};
std::vector<StabilitySeries> stabilitySeries(const StabilityProgress& progress);

// "12:05" under an hour, "1:02:05" from one; whole seconds, never negative.
QString elapsedText(double seconds);
// While it runs: "Loop 3 · 7:12 left" (rounded up, so 0:00 only once the time is up) or
// "Loop 3 of 5"; once it ended: "5 loops in 10:04".
QString stabilityStatusText(const StabilityProgress& progress, StabilityPhase phase,
                            std::optional<double> secondsLeft, double elapsedSeconds);

// The colour of the `index`th benchmark of a test (distinct for every benchmark of the suite),
// and of a verdict word.
QColor stabilitySeriesColour(std::size_t index);
QColor stabilityWordColour(StabilityWord word);

inline constexpr look::plot::Margins kStabilityPlotMargins{.left = 64, .right = 16, .top = 10, .bottom = 28};

struct StabilityPlot {
    QRectF area;  // inside the margins of the plot's frame, whose top-left is (0, 0)
    // Several benchmarks: each in percent of its best loop, so their scores share one axis.
    bool relative = false;
    struct Series {
        BenchmarkID id = BenchmarkID::cpuInteger;
        QColor colour;
        std::vector<look::plot::PlacedPoint> points;  // the scored loops, in loop order
        std::vector<QPointF> failures;                // the failed loops, on the area's bottom edge
    };
    std::vector<Series> series;
    std::vector<look::plot::Tick> valueTicks;  // bottom to top
    std::vector<look::plot::Tick> timeTicks;   // left to right, in elapsed time
    // Shown instead of points while no loop has scored.
    QString message;
};

// The plot in a frame of `size`. The time axis spans the planned duration of a test by minutes
// (`plannedSeconds`), so the points grow into it, or the loops so far, whichever is longer.
StabilityPlot stabilityPlot(const std::vector<StabilitySeries>& series, std::optional<double> plannedSeconds,
                            QSizeF size);

// One benchmark's figures under its verdict: the lines of stabilityVerdictLines (the first names
// the benchmark and its word), with the held pace of its latest loop where its timeline has one.
std::vector<QString> stabilityFigureLines(BenchmarkID id, const StabilityVerdict& verdict,
                                          std::optional<double> heldPaceRatio);

}  // namespace tallyforge::ui
