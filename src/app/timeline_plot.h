#pragma once

// Where one pass's timeline goes in a plot of a given size, drawn with the plot kit: one lane per
// kind of reading the timeline has (the rate; the CPU clock with its lowest-to-highest band; the
// temperatures; power; the share other processes and the hypervisor took) over one time axis in
// seconds from the pass's start, and the texts it is read by (a sample's hover text, the summary
// a screen reader gets). A channel the timeline lacks gets no curve, no legend entry and, with
// its whole lane empty, no lane. Pure functions of their inputs.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "look/plot_kit.h"
#include "look/plot_painting.h"
#include "model/benchmark_id.h"
#include "run/timeline.h"

namespace tallyforge::app {

// The readings a timeline can have that the plot draws as curves; the clock's lowest and highest
// are the band around its mean.
enum class TimelineChannel { rate, clock, cpuTemperature, gpuTemperature, power, otherProcesses, steal };

// The channels `timeline` has (some sample reads it), in the order above.
std::vector<TimelineChannel> channelsOf(const Timeline& timeline);
// "Rate", "CPU clock", "CPU", "GPU", "Power", "Other processes", "Steal".
QString channelName(TimelineChannel channel);
look::plot::Series channelSeries(TimelineChannel channel);

struct TimelineCurve {
    TimelineChannel channel = TimelineChannel::rate;
    // One per sample, in order; not finite where the sample lacks the reading. With a band, a
    // point's top and bottom are the highest and the lowest processor's clock.
    std::vector<look::plot::PlacedPoint> points;
    bool band = false;
};

enum class TimelineLaneKind { rate, clock, temperature, power, load };

struct TimelineLane {
    TimelineLaneKind kind = TimelineLaneKind::rate;
    QString title;                             // "Rate (units/s)", "CPU clock (GHz)", ...
    QRectF area;                               // the lane's curves lie in it; its title sits just above it
    std::vector<look::plot::Tick> valueTicks;  // bottom to top
    std::vector<TimelineCurve> curves;
};

inline constexpr look::plot::Margins kTimelineMargins{.left = 64, .right = 18, .top = 6, .bottom = 30};
// The line above each lane for its title and legend, and the space between lanes.
inline constexpr double kLaneTitleHeight = 18;
inline constexpr double kLaneGap = 10;

struct TimelineGeometry {
    QRectF area;  // inside the axes: from the top lane's title to the bottom lane's base
    std::vector<TimelineLane> lanes;
    std::vector<look::plot::Tick> timeTicks;  // left to right
    std::vector<double> sampleX;              // where each sample sits along the time axis
};

// Where the timeline goes in a plot of `size`. The rate's axis starts at zero, so a fall reads
// as the share it is; the other lanes fit their readings. A single sample sits in the middle.
TimelineGeometry timelineGeometry(const Timeline& timeline, QSizeF size);

// The legend over a lane: the clock's mean and band, the two temperatures, the two loads; a lane
// of one curve has none (its title names it). Only the curves the lane has.
std::vector<look::plot::LegendEntry> laneLegend(const TimelineLane& lane, const QColor& accent);
// The fill of a curve's lowest-to-highest band.
QColor bandColour(const QColor& curve);

// The sample nearest `position` along the time axis, while the pointer is over the lanes (or
// within a few pixels of them); none elsewhere.
std::optional<std::size_t> sampleAt(const TimelineGeometry& geometry, QPointF position);

// The hover text of sample `index`: its time and every reading it has.
QString sampleDescription(const Timeline& timeline, std::size_t index);

// The plot's text alternative: its name, and a summary (samples, duration, the range of each
// channel, and how to move between the samples).
QString timelineName(BenchmarkID benchmark);
QString timelineSummary(BenchmarkID benchmark, const Timeline& timeline);

}  // namespace tallyforge::app
