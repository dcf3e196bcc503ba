#pragma once

// Where one benchmark's trend goes in a plot of a given size, drawn with the plot kit, and the
// texts it is read by: a point's hover text and the summary a screen reader gets. Pure functions
// of their inputs, so the geometry is checked without painting.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/trend_series.h"
#include "look/plot_kit.h"
#include "model/benchmark_id.h"

namespace tallyforge::app {

using history::TrendPoint;
using history::trendPoints;
using PlotTick = look::plot::Tick;

struct PlotGeometry {
    QRectF area;        // inside the axes; every point and bar lies in it
    double lowest = 0;  // the scores at the bottom and the top of the area
    double highest = 0;
    std::vector<look::plot::PlacedPoint> points;  // one per trend point, in the same order
    std::vector<bool> marked;                     // per point: its settings differ from the run before
    std::vector<PlotTick> scoreTicks;             // bottom to top
    std::vector<PlotTick> timeTicks;              // left to right
};

inline constexpr look::plot::Margins kPlotMargins{.left = 64, .right = 18, .top = 14, .bottom = 30};
inline constexpr double kPlotLeftMargin = kPlotMargins.left;
inline constexpr double kPlotRightMargin = kPlotMargins.right;
inline constexpr double kPlotTopMargin = kPlotMargins.top;
inline constexpr double kPlotBottomMargin = kPlotMargins.bottom;

// Where the trend goes in a plot of `size`. A single run, or runs at one moment, sit in the
// middle; a flat score gets a band around it; the score axis never goes below zero; the time
// labels carry dates when the runs span more than one day.
PlotGeometry plotGeometry(const std::vector<TrendPoint>& points, QSizeF size);

// The point whose centre is nearest `position` within `reach`, for hovering.
std::optional<std::size_t> pointAt(const PlotGeometry& geometry, QPointF position, double reach = 8);

// The hover text of a point: run, time, score, spread and what changed.
QString pointDescription(const TrendPoint& point);

// The plot's text alternative: its name, and a summary of what it shows (the number of runs,
// when, the range of scores, the newest score and how many runs changed settings).
QString plotName(BenchmarkID benchmark);
QString plotSummary(BenchmarkID benchmark, const std::vector<TrendPoint>& points);

// The same for one stability test's loops (a point's runID holds its loop's number): "Loop 3,
// <when>" and its score; "CPU Multi-Core loops of stability test run 12"; the loops' summary.
QString loopDescription(const TrendPoint& point);
QString loopsPlotName(BenchmarkID benchmark, std::int64_t runID);
QString loopsPlotSummary(BenchmarkID benchmark, std::int64_t runID, const std::vector<TrendPoint>& points,
                         int failedLoops);

}  // namespace tallyforge::app
