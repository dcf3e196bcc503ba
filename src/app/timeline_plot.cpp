/*
 * Turns a timeline into geometry, legend entries and texts for a plot of stacked lanes; it does no
 * painting itself. timelineGeometry finds the channels that have readings, groups them into lanes
 * and maps the samples to pixels, with one time axis for all lanes and one value axis per lane.
 * sampleAt goes the other way, from a position to a sample index, which sampleDescription then
 * turns into text. That index is valid only for the timeline the geometry was made from.
 */
#include "app/timeline_plot.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "look/paint_kit.h"

namespace tallyforge::app {
namespace {

namespace plot = look::plot;

// Stands for a missing reading in the series given to placeSeries, where a zero would look like a
// real value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// This order decides the order of the lanes, of the curves within a lane and of the lines in the
// texts. A channel missing from this list is neither plotted nor described, even if the switches
// below handle it.
constexpr std::array<TimelineChannel, 7> kChannels{
    TimelineChannel::rate,           TimelineChannel::clock, TimelineChannel::cpuTemperature,
    TimelineChannel::gpuTemperature, TimelineChannel::power, TimelineChannel::otherProcesses,
    TimelineChannel::steal,
};

// The reading in the unit the plot shows it in (the clock in GHz).
std::optional<double> reading(const TimelineSample& sample, TimelineChannel channel) {
    switch (channel) {
        case TimelineChannel::rate:
            return sample.rate;
        case TimelineChannel::clock:
            // A missing clock has to stay missing instead of becoming a number. A mean of 3600 MHz
            // comes out as 3.6.
            if (!sample.clockMeanMHz) return std::nullopt;
            return *sample.clockMeanMHz / 1000.0;
        case TimelineChannel::cpuTemperature:
            return sample.cpuCelsius;
        case TimelineChannel::gpuTemperature:
            return sample.gpuCelsius;
        case TimelineChannel::power:
            return sample.watts;
        case TimelineChannel::otherProcesses:
            return sample.busyPercent;
        case TimelineChannel::steal:
            return sample.stealPercent;
    }
    // Reached only by a value that is none of the enumerators. The switch has no default label, so
    // a compiler that checks enum switches can point out a channel added later.
    return std::nullopt;
}

struct Range {
    double low = 0;
    double high = 0;
};

// The lowest and highest of the channel over the timeline (the clock's band included).
std::optional<Range> rangeOf(const Timeline& timeline, TimelineChannel channel) {
    std::optional<Range> range;
    const auto take = [&range](double value) {
        // The first value sets both ends, so the range does not take in a zero that was never
        // read.
        if (!range) range = Range{value, value};
        range->low = std::min(range->low, value);
        range->high = std::max(range->high, value);
    };
    for (const TimelineSample& sample : timeline.samples) {
        if (const auto value = reading(sample, channel)) take(*value);
        // The band reaches beyond the mean and has to fit the lane too: a mean of 3.6 GHz with
        // extremes of 0.8 and 4.9 widens the range to 0.8 to 4.9. The extremes count even in a
        // sample without a mean.
        if (channel == TimelineChannel::clock) {
            if (sample.clockMinMHz) take(*sample.clockMinMHz / 1000.0);
            if (sample.clockMaxMHz) take(*sample.clockMaxMHz / 1000.0);
        }
    }
    return range;
}

// Channels in one lane share its value axis, so they must have the same unit: both temperatures
// are in °C, other processes and steal both in percent.
TimelineLaneKind laneOf(TimelineChannel channel) {
    switch (channel) {
        case TimelineChannel::rate:
            return TimelineLaneKind::rate;
        case TimelineChannel::clock:
            return TimelineLaneKind::clock;
        case TimelineChannel::cpuTemperature:
        case TimelineChannel::gpuTemperature:
            return TimelineLaneKind::temperature;
        case TimelineChannel::power:
            return TimelineLaneKind::power;
        case TimelineChannel::otherProcesses:
        case TimelineChannel::steal:
            return TimelineLaneKind::load;
    }
    return TimelineLaneKind::rate;
}

QString laneTitle(TimelineLaneKind kind, const std::string& unit) {
    switch (kind) {
        case TimelineLaneKind::rate:
            return unit.empty() ? QStringLiteral("Rate")
                                : QStringLiteral("Rate (%1)").arg(look::paint::qtext(unit));
        case TimelineLaneKind::clock:
            return QStringLiteral("CPU clock (GHz)");
        case TimelineLaneKind::temperature:
            return QStringLiteral("Temperature (°C)");
        case TimelineLaneKind::power:
            return QStringLiteral("Power (W)");
        case TimelineLaneKind::load:
            return QStringLiteral("Other load (% of the machine)");
    }
    return {};
}

// The value range of a lane over its channels' readings: the rate and the power from zero, so
// a fall reads as its share; the load at least 10 % tall, so a trace of steal stays a trace.
plot::ValueRange laneRange(TimelineLaneKind kind, Range range) {
    switch (kind) {
        case TimelineLaneKind::rate:
        case TimelineLaneKind::power:
            // The lowest reading is ignored. A rate that falls from 100 to 80 is placed on a range
            // made from 0 to 100, where it drops by a fifth; on a range made from 80 to 100 it
            // would seem to fall to nothing.
            return plot::paddedRange(0, range.high);
        case TimelineLaneKind::load: {
            const plot::ValueRange padded = plot::paddedRange(0, range.high);
            // The lower end is set to 0 whatever the padding gave. If the highest load is 0.4 %,
            // the lane runs from 0 to 10 unless the padded top is higher still.
            return {0, std::max(10.0, padded.highest)};
        }
        case TimelineLaneKind::clock:
        case TimelineLaneKind::temperature:
            // These two fit the range to the readings, since a few degrees or tenths of a GHz
            // would hardly show on an axis from zero.
            return plot::paddedRange(range.low, range.high);
    }
    return plot::paddedRange(range.low, range.high);
}

// Three significant digits, as the readings were kept.
QString figure(double value) {
    // The power of ten of the first digit sets the decimals: 3.456 has magnitude 0 and gives
    // "3.46", while 12345 would need -2 decimals, is clamped to 0 and gives "12345". At most three
    // decimals are shown, so 0.0123 gives "0.012". Zero is handled apart because its logarithm is
    // minus infinity.
    const double magnitude = value == 0 ? 0 : std::floor(std::log10(std::fabs(value)));
    const int decimals = std::clamp(2 - static_cast<int>(magnitude), 0, 3);
    return QString::number(value, 'f', decimals);
}

// Expects the value in the plot's unit, as reading returns it; a clock passed in MHz would be
// shown a thousand times too high.
QString withUnit(TimelineChannel channel, double value, const std::string& unit) {
    switch (channel) {
        case TimelineChannel::rate:
            return unit.empty() ? figure(value) : figure(value) + QLatin1Char(' ') + look::paint::qtext(unit);
        case TimelineChannel::clock:
            return QString::number(value, 'f', 2) + QStringLiteral(" GHz");
        case TimelineChannel::cpuTemperature:
        case TimelineChannel::gpuTemperature:
            return QString::number(value, 'f', 1) + QStringLiteral(" °C");
        case TimelineChannel::power:
            return figure(value) + QStringLiteral(" W");
        case TimelineChannel::otherProcesses:
        case TimelineChannel::steal:
            return QString::number(value, 'f', 1) + QStringLiteral(" %");
    }
    return figure(value);
}

QString secondsText(double seconds) {
    return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
}

}  // namespace

// One reading anywhere in the timeline is enough for a channel to be listed. timelineGeometry and
// timelineSummary rely on this: each channel they get from here has a lowest and a highest value.
std::vector<TimelineChannel> channelsOf(const Timeline& timeline) {
    std::vector<TimelineChannel> channels;
    for (const TimelineChannel channel : kChannels) {
        const bool present =
            std::any_of(timeline.samples.begin(), timeline.samples.end(),
                        [channel](const TimelineSample& s) { return reading(s, channel).has_value(); });
        if (present) channels.push_back(channel);
    }
    return channels;
}

// The temperature channels are called just CPU and GPU; the lane's title, or the °C after the
// value, tells that they are temperatures.
QString channelName(TimelineChannel channel) {
    switch (channel) {
        case TimelineChannel::rate:
            return QStringLiteral("Rate");
        case TimelineChannel::clock:
            return QStringLiteral("CPU clock");
        case TimelineChannel::cpuTemperature:
            return QStringLiteral("CPU");
        case TimelineChannel::gpuTemperature:
            return QStringLiteral("GPU");
        case TimelineChannel::power:
            return QStringLiteral("Power");
        case TimelineChannel::otherProcesses:
            return QStringLiteral("Other processes");
        case TimelineChannel::steal:
            return QStringLiteral("Steal");
    }
    return {};
}

plot::Series channelSeries(TimelineChannel channel) {
    switch (channel) {
        case TimelineChannel::rate:
            return plot::Series::rate;
        case TimelineChannel::clock:
            return plot::Series::clock;
        case TimelineChannel::cpuTemperature:
            return plot::Series::cpuTemperature;
        case TimelineChannel::gpuTemperature:
            return plot::Series::gpuTemperature;
        case TimelineChannel::power:
            return plot::Series::power;
        case TimelineChannel::otherProcesses:
            return plot::Series::otherProcesses;
        case TimelineChannel::steal:
            return plot::Series::steal;
    }
    return plot::Series::rate;
}

TimelineGeometry timelineGeometry(const Timeline& timeline, QSizeF size) {
    TimelineGeometry geometry;
    geometry.area = plot::plotArea(size, kTimelineMargins);
    const auto& samples = timeline.samples;
    // The code below reads samples.front(), so an empty timeline has to leave here. The geometry
    // then has its area but no lanes, and sampleAt finds nothing in it.
    if (samples.empty()) return geometry;

    // The lanes the channels fill, in the channels' order.
    std::vector<TimelineLaneKind> kinds;
    // A lane is added when its first channel comes up, and a later channel of the same kind finds
    // it there. With rate, CPU temperature and GPU temperature there are two lanes, not three.
    const std::vector<TimelineChannel> channels = channelsOf(timeline);
    for (const TimelineChannel channel : channels) {
        if (std::find(kinds.begin(), kinds.end(), laneOf(channel)) == kinds.end())
            kinds.push_back(laneOf(channel));
    }
    std::vector<double> weights;
    weights.reserve(kinds.size());
    // The weights are relative. With rate, clock and power lanes the rate has 2.2 of 4.2, a little
    // over half of the height they share.
    for (const TimelineLaneKind kind : kinds) weights.push_back(kind == TimelineLaneKind::rate ? 2.2 : 1.0);
    // The slots come in the order of the weights, and so of kinds; the loop over the lanes below
    // uses one index for both.
    const std::vector<QRectF> laneSlots = plot::stackedLanes(geometry.area, weights, kLaneGap);

    // The ends are searched for rather than taken from the first and last sample, so the axis
    // covers all samples even if they are not in time order.
    double first = samples.front().seconds, last = samples.front().seconds;
    for (const TimelineSample& sample : samples) {
        first = std::min(first, sample.seconds);
        last = std::max(last, sample.seconds);
    }
    // All lanes use this one axis, so a moment lies at the same x in each of them and a single
    // list of sample positions is enough.
    const auto x = plot::AxisMap::horizontal(first, last, geometry.area);
    geometry.sampleX.reserve(samples.size());
    // Each sample gets an entry, also one with no readings, so that an index into sampleX is an
    // index into timeline.samples too.
    for (const TimelineSample& sample : samples) geometry.sampleX.push_back(x.toPixel(sample.seconds));

    for (std::size_t l = 0; l < kinds.size(); ++l) {
        TimelineLane lane;
        lane.kind = kinds[l];
        lane.title = laneTitle(lane.kind, timeline.unit);
        const QRectF& slot = laneSlots[l];
        // The title takes the top of the slot and the curves get the rest. In a slot lower than
        // the title the height becomes 0 instead of negative, and the lane then gets no value
        // ticks.
        lane.area = QRectF(slot.left(), slot.top() + kLaneTitleHeight, slot.width(),
                           std::max(0.0, slot.height() - kLaneTitleHeight));
        std::optional<Range> range;
        // Joins the ranges of the lane's channels, so that their curves fit the same axis: a CPU
        // at 45 to 80 °C and a GPU at 40 to 70 give 40 to 80.
        for (const TimelineChannel channel : channels) {
            if (laneOf(channel) != lane.kind) continue;
            const auto own = rangeOf(timeline, channel);
            if (!own) continue;
            if (!range) range = own;
            range->low = std::min(range->low, own->low);
            range->high = std::max(range->high, own->high);
        }
        // A lane exists only because one of its channels has a reading, so the range is set here;
        // the fallback merely avoids reading an empty optional.
        const plot::ValueRange values = laneRange(lane.kind, range.value_or(Range{}));
        const auto y = plot::AxisMap::vertical(values.lowest, values.highest, lane.area);
        for (const TimelineChannel channel : channels) {
            if (laneOf(channel) != lane.kind) continue;
            TimelineCurve curve;
            curve.channel = channel;
            std::vector<plot::SeriesPoint> series;
            series.reserve(samples.size());
            for (const TimelineSample& sample : samples) {
                // A sample without a reading still gives a point, with NaN as its value. Outside
                // the clock channel, low and high equal the value, so there is no band around the
                // curve.
                const double value = reading(sample, channel).value_or(kNaN);
                double low = value, high = value;
                if (channel == TimelineChannel::clock) {
                    low = sample.clockMinMHz ? *sample.clockMinMHz / 1000.0 : kNaN;
                    high = sample.clockMaxMHz ? *sample.clockMaxMHz / 1000.0 : kNaN;
                    // One sample with both extremes is enough to mark the curve as having a band,
                    // and later samples cannot undo it. laneLegend adds its entry for the band
                    // from this flag.
                    curve.band = curve.band || (sample.clockMinMHz && sample.clockMaxMHz);
                }
                series.push_back({sample.seconds, value, low, high});
            }
            curve.points = plot::placeSeries(series, x, y);
            lane.curves.push_back(std::move(curve));
        }
        if (!lane.area.isEmpty()) {
            // A short lane over a narrow range can get a single whole step: ask for finer steps
            // until it has two lines to read a value between.
            const int count = plot::tickCount(lane.area.height(), 20, 3, 6);
            // Each try replaces the ticks of the one before. A count of 3 is tried as 3, 4, 5, 6
            // and 7 at most, and the last result stands even if it still has fewer than two ticks.
            for (int more = 0; more <= 4 && lane.valueTicks.size() < 2; ++more)
                lane.valueTicks = plot::valueTicks(y, count + more);
        }
        geometry.lanes.push_back(std::move(lane));
    }
    if (!geometry.area.isEmpty())
        geometry.timeTicks = plot::secondsTicks(x, plot::tickCount(geometry.area.width(), 90, 2, 12));
    return geometry;
}

// A rate or power lane holds a single curve that its title already names, so it gets no entries.
// The clock's entries name the mean and the band, while temperature and load lanes name each
// channel, since two curves can share them.
std::vector<look::plot::LegendEntry> laneLegend(const TimelineLane& lane, const QColor& accent) {
    std::vector<look::plot::LegendEntry> entries;
    for (const TimelineCurve& curve : lane.curves) {
        const QColor colour = plot::seriesColour(channelSeries(curve.channel), accent);
        if (curve.channel == TimelineChannel::clock) {
            entries.push_back({QStringLiteral("mean"), colour});
            if (curve.band)
                entries.push_back({QStringLiteral("lowest to highest"), bandColour(colour), true});
        } else if (lane.kind == TimelineLaneKind::temperature || lane.kind == TimelineLaneKind::load) {
            entries.push_back({channelName(curve.channel), colour});
        }
    }
    return entries;
}

// The legend takes its band colour from here, so a band painted with the same function matches its
// entry.
QColor bandColour(const QColor& curve) {
    return look::paint::withOpacity(curve, 0.22);
}

// Only the horizontal distance counts, so a position in any lane, or in a title or gap between
// lanes, finds the sample nearest in time. With samples at x 100 and 110, a position at 104 gives
// the first, 4 pixels away against 6.
std::optional<std::size_t> sampleAt(const TimelineGeometry& geometry, QPointF position) {
    constexpr double slack = 8;
    if (geometry.lanes.empty() || geometry.sampleX.empty()) return std::nullopt;
    // The reach is wider only at the sides, so that the first and last samples, which lie on the
    // edges of the area, can also be picked from slightly outside it.
    const QRectF reach = geometry.area.adjusted(-slack, 0, slack, 0);
    if (!reach.contains(position)) return std::nullopt;
    std::optional<std::size_t> nearest;
    double best = 0;
    for (std::size_t i = 0; i < geometry.sampleX.size(); ++i) {
        const double distance = std::fabs(geometry.sampleX[i] - position.x());
        // The first sample is taken whatever best holds. After that only a strictly smaller
        // distance wins, so halfway between two samples the earlier one is kept.
        if (!nearest || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

QString sampleDescription(const Timeline& timeline, std::size_t index) {
    // An index kept from a longer timeline gives an empty text instead of a read past the end.
    if (index >= timeline.samples.size()) return {};
    const TimelineSample& sample = timeline.samples[index];
    QStringList lines{QStringLiteral("At %1").arg(secondsText(sample.seconds))};
    for (const TimelineChannel channel : kChannels) {
        const auto value = reading(sample, channel);
        if (!value) continue;
        QString line = channelName(channel) + QStringLiteral(": ") + withUnit(channel, *value, timeline.unit);
        // The extremes are added only when both are there, as in "CPU clock: 3.60 GHz (0.80 to
        // 4.90)". A sample without a mean has already been skipped above, so its extremes are not
        // described.
        if (channel == TimelineChannel::clock && sample.clockMinMHz && sample.clockMaxMHz) {
            line += QStringLiteral(" (%1 to %2)")
                        .arg(QString::number(*sample.clockMinMHz / 1000.0, 'f', 2),
                             QString::number(*sample.clockMaxMHz / 1000.0, 'f', 2));
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString timelineName(BenchmarkID benchmark) {
    return look::paint::qtext(title(benchmark)) + QStringLiteral(" over time");
}

QString timelineSummary(BenchmarkID benchmark, const Timeline& timeline) {
    const QString name = look::paint::qtext(title(benchmark));
    const auto& samples = timeline.samples;
    if (samples.empty()) return name + QStringLiteral(": no readings were kept over time.");
    QStringList parts;
    // This needs the samples in time order: a first one at 0.5 s and a last one at 30.5 s give
    // "30.0 s". A single sample gives "0.0 s".
    const double span = samples.back().seconds - samples.front().seconds;
    parts << QStringLiteral("%1: %2 over %3.")
                 .arg(name,
                      samples.size() == 1 ? QStringLiteral("1 sample")
                                          : QStringLiteral("%1 samples").arg(samples.size()),
                      QString::number(span, 'f', 1) + QStringLiteral(" s"));
    for (const TimelineChannel channel : channelsOf(timeline)) {
        // The infinities give way to the first reading. channelsOf lists only channels that have
        // one, so they do not reach the text.
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const TimelineSample& sample : samples) {
            // For the clock this is the mean alone, without the extremes, so the summary can name
            // a narrower range than the clock lane covers.
            if (const auto value = reading(sample, channel)) {
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
        parts << QStringLiteral("%1 %2 to %3.")
                     .arg(channelName(channel), withUnit(channel, low, timeline.unit),
                          withUnit(channel, high, timeline.unit));
    }
    parts << QStringLiteral("Arrow keys move between the samples.");
    return parts.join(QLatin1Char(' '));
}

}  // namespace tallyforge::app
