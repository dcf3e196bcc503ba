#pragma once

// One benchmark's score over this machine's kept runs: the points, what changed between runs,
// and where everything goes in a plot of a given size. Pure functions of their inputs, so the
// geometry is checked without painting.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/run_history.h"

namespace tallyforge::app {

// The settings a trend watches, as text; "unknown" where a run did not record one.
struct WatchedSettings {
    std::string governor;
    std::string kernel;
    std::string powerSource;  // "mains", "battery" or "unknown"
    std::string gpu;          // the GPU row: the device and the driver behind it
};
WatchedSettings watchedSettings(const history::RunSetting& setting);

// "governor: performance -> powersave", one line per setting that differs and is known on at
// least one side, in the order governor, kernel, power source, GPU.
std::vector<std::string> settingChanges(const WatchedSettings& before, const WatchedSettings& after);

struct TrendPoint {
    std::int64_t runID = 0;
    double time = 0;  // the run's start, seconds since the epoch
    double score = 0;
    double low = 0;  // the lowest and highest of its passes; the score itself with one pass
    double high = 0;
    int passes = 1;
    std::vector<std::string> changes;  // from the point before it; none for the first
};

// The trend from a benchmark's listing (newest first, as the history gives it) and the runs'
// settings: oldest first, only runs where the benchmark scored.
std::vector<TrendPoint> trendPoints(const std::vector<history::ListedRun>& runs,
                                    const std::vector<history::RunSetting>& settings);

struct PlotTick {
    double position = 0;  // y for a score, x for a time
    QString label;
};

struct PlottedPoint {
    QPointF centre;
    double barTop = 0;  // the spread's ends; equal to centre.y() with one pass
    double barBottom = 0;
    bool marked = false;  // its settings differ from the run before
};

struct PlotGeometry {
    QRectF area;        // inside the axes; every point and bar lies in it
    double lowest = 0;  // the scores at the bottom and the top of the area
    double highest = 0;
    std::vector<PlottedPoint> points;  // one per trend point, in the same order
    std::vector<PlotTick> scoreTicks;  // bottom to top
    std::vector<PlotTick> timeTicks;   // left to right
};

inline constexpr double kPlotLeftMargin = 64;
inline constexpr double kPlotRightMargin = 18;
inline constexpr double kPlotTopMargin = 14;
inline constexpr double kPlotBottomMargin = 30;

// Where the trend goes in a plot of `size`. A single run, or runs at one moment, sit in the
// middle; a flat score gets a band around it; the score axis never goes below zero.
PlotGeometry plotGeometry(const std::vector<TrendPoint>& points, QSizeF size);

// The point whose centre is nearest `position` within `reach`, for hovering.
std::optional<std::size_t> pointAt(const PlotGeometry& geometry, QPointF position, double reach = 8);

// The hover text of a point: run, time, score, spread and what changed.
QString pointDescription(const TrendPoint& point);

}  // namespace tallyforge::app
