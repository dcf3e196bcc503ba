/*
 * Turns chart values into pixel geometry and label text. An AxisMap ties a value range to an area
 * such as plotArea returns, and the tick builders and placeSeries send values through its toPixel.
 * nearestPoint and nearestInX lead from a position back to an index, stepped from a key that
 * stepForKey has translated. Nothing is kept between calls, so after a change of size or range the
 * ticks and points must be built again from new maps.
 */
#include "look/plot_kit.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace tallyforge::look::plot {

QRectF plotArea(QSizeF size, const Margins& margins) {
    const double width = std::max(0.0, size.width() - margins.left - margins.right);
    const double height = std::max(0.0, size.height() - margins.top - margins.bottom);
    return {margins.left, margins.top, width, height};
}

AxisMap AxisMap::horizontal(double first, double last, const QRectF& area) {
    return {first, last, area.left(), area.width()};
}

// Pixels grow downwards, hence the negative length: for 0 to 100 over y 10 to 210, origin 210 and
// length -200 put 25 at 160.
AxisMap AxisMap::vertical(double lowest, double highest, const QRectF& area) {
    return {lowest, highest, area.bottom(), -area.height()};
}

double AxisMap::toPixel(double value) const {
    if (last == first) return origin + length / 2;
    return origin + (value - first) / (last - first) * length;
}

double AxisMap::toValue(double pixel) const {
    if (last == first || length == 0) return first;
    return first + (pixel - origin) / length * (last - first);
}

// Pads by 8% of the span, so 10 to 60 becomes 6 to 64. A flat series pads by 5% of its value, at
// least 1: a flat 100 becomes 95 to 105.
ValueRange paddedRange(double low, double high, bool floorAtZero) {
    const double span = high - low;
    const double pad = span > 0 ? span * 0.08 : std::max(std::fabs(high) * 0.05, 1.0);
    ValueRange range{low - pad, high + pad};
    if (floorAtZero) range.lowest = std::max(0.0, range.lowest);
    // The floor can close the range: a flat -1 pads to -2 to 0, then becomes 0 to 1 here.
    if (range.lowest == range.highest) range.highest = range.lowest + 1;
    return range;
}

// Rounds the even share up to 1, 2, 5 or 10 times its decade: span 70 with count 5 gives raw 14
// and step 20. The logarithm needs a positive span, which valueTicks and secondsTicks check first.
double niceStep(double span, int count) {
    const double raw = span / std::max(count, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * magnitude) return factor * magnitude;
    }
    return 10.0 * magnitude;
}

int tickCount(double length, double spacing, int fewest, int most) {
    return std::clamp(static_cast<int>(length / spacing), fewest, most);
}

QString numberLabel(double value, double step) {
    if (value == 0) return QStringLiteral("0");  // not "0M"
    const bool millions = step >= 1e5;
    const double unit = millions ? 1e6 : 1;
    // The step's decade sets the decimals: 0.5 gives 1, 20 gives 0, and 200000 is 0.2 million and
    // gives 1, so 1200000 reads 1.2M. The 1e-9 keeps an exact power of ten from slipping a decade
    // through rounding.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step / unit) + 1e-9)), 0, 6);
    return QString::number(value / unit, 'f', decimals) + (millions ? QStringLiteral("M") : QString());
}

std::vector<Tick> valueTicks(const AxisMap& map, int count, const LabelFunction& label) {
    std::vector<Tick> ticks;
    const double lowest = std::min(map.first, map.last);
    const double highest = std::max(map.first, map.last);
    if (!(highest > lowest) || !std::isfinite(highest - lowest)) return ticks;
    const double step = niceStep(highest - lowest, count);
    // Starts at the first multiple of the step in range: -3 to 53 with step 20 gives 0, 20 and 40.
    // Repeated addition drifts, so the tolerance keeps a tick that falls on the upper end.
    for (double value = std::ceil(lowest / step) * step; value <= highest + step * 1e-9; value += step)
        ticks.push_back({map.toPixel(value), label(value, step)});
    return ticks;
}

namespace {

QDateTime utc(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
}

}  // namespace

// The span, not the time, picks the format; withDate matters below two days only, since the longer
// formats name the month anyway.
QString timeLabel(double seconds, double span, bool withDate) {
    const QDateTime when = utc(seconds);
    const QString date = withDate ? QStringLiteral("MMM d ") : QString();
    if (span < 600.0) return when.toString(date + QStringLiteral("HH:mm:ss"));
    if (span < 2 * 86400.0) return when.toString(date + QStringLiteral("HH:mm"));
    if (span < 300 * 86400.0) return when.toString(QStringLiteral("MMM d"));
    return when.toString(QStringLiteral("MMM yyyy"));
}

bool crossesDay(double first, double last) {
    return utc(first).date() != utc(last).date();
}

std::vector<Tick> timeTicks(const AxisMap& map, int count) {
    std::vector<Tick> ticks;
    const double first = map.first;
    const double duration = map.last - map.first;
    if (duration <= 0) {
        ticks.push_back({map.toPixel(first), timeLabel(first, 0, false)});
        return ticks;
    }
    const bool withDate = crossesDay(first, map.last);
    for (int i = 0; i <= count; ++i) {
        // Computed from the index, so rounding errors do not add up; count must be at least 1.
        const double time = first + duration * i / count;
        QString label = timeLabel(time, duration, withDate);
        // Points seconds apart on a wide plot: one label per distinct text.
        if (!ticks.empty() && ticks.back().label == label) continue;
        ticks.push_back({map.toPixel(time), std::move(label)});
    }
    return ticks;
}

std::vector<Tick> secondsTicks(const AxisMap& map, int count) {
    std::vector<Tick> ticks;
    const double span = map.last - map.first;
    const auto label = [](double seconds, double step) {
        return numberLabel(seconds, step) + QStringLiteral(" s");
    };
    if (!(span > 0) || !std::isfinite(span)) {
        ticks.push_back({map.toPixel(map.first), label(map.first, 1)});
        return ticks;
    }
    const double step = niceStep(span, count);
    for (double value = std::ceil(map.first / step) * step; value <= map.last + step * 1e-9; value += step)
        ticks.push_back({map.toPixel(value), label(value, step)});
    return ticks;
}

std::vector<QRectF> stackedLanes(const QRectF& area, const std::vector<double>& weights, double gap) {
    std::vector<QRectF> lanes;
    if (weights.empty()) return lanes;
    double total = 0;
    for (const double weight : weights) total += std::max(0.0, weight);
    // Gaps come off before the weights share the rest: height 310, gap 10 and weights 2 and 1 give
    // lanes 200 and 100 tall.
    const double room = std::max(0.0, area.height() - gap * static_cast<double>(weights.size() - 1));
    double top = area.top();
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // A zero or negative weight still gets a lane, of no height, so lane i belongs to weight
        // i.
        double height = total > 0 ? room * std::max(0.0, weights[i]) / total : 0;
        if (i + 1 == weights.size() && height > 0) height = std::max(0.0, area.bottom() - top);  // no drift
        lanes.emplace_back(area.left(), top, area.width(), height);
        top += height + gap;
    }
    return lanes;
}

// Gaps keep their place in the list, so an index into the result also fits series.
std::vector<PlacedPoint> placeSeries(const std::vector<SeriesPoint>& series, const AxisMap& x,
                                     const AxisMap& y) {
    std::vector<PlacedPoint> placed;
    placed.reserve(series.size());
    for (const SeriesPoint& point : series)
        placed.push_back(
            {QPointF(x.toPixel(point.x), y.toPixel(point.y)), y.toPixel(point.high), y.toPixel(point.low)});
    return placed;
}

bool isPlaced(const PlacedPoint& point) {
    return std::isfinite(point.centre.x()) && std::isfinite(point.centre.y());
}

std::optional<std::size_t> nearestPoint(const std::vector<PlacedPoint>& points, QPointF position,
                                        double reach) {
    std::optional<std::size_t> nearest;
    // Compares squares: a point 6 across and 8 down has 100 and is still within a reach of 10. NaN
    // fails the comparison, so gaps are passed over; of equally near points the later wins.
    double best = reach * reach;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = points[i].centre - position;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// There is no reach, so a list with points gives an answer; y plays no part, and of equal
// distances the earlier point stays.
std::optional<std::size_t> nearestInX(const std::vector<PlacedPoint>& points, double x) {
    std::optional<std::size_t> nearest;
    double best = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double distance = std::fabs(points[i].centre.x() - x);
        if (!nearest || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

std::optional<std::size_t> stepped(std::optional<std::size_t> current, std::size_t count, Step step) {
    // Must come first, as count - 1 would wrap round at zero.
    if (count == 0) return std::nullopt;
    const std::size_t newest = count - 1;
    if (step == Step::first) return 0;
    // An index left from a longer list counts as none chosen: with 5 points, 7 leads to 4.
    if (step == Step::last || !current || *current > newest) return newest;
    if (step == Step::previous) return *current == 0 ? 0 : *current - 1;
    return std::min(*current + 1, newest);
}

std::optional<Step> stepForKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier) return std::nullopt;
    switch (key) {
        case Qt::Key_Left:
            return Step::previous;
        case Qt::Key_Right:
            return Step::next;
        case Qt::Key_Home:
            return Step::first;
        case Qt::Key_End:
            return Step::last;
        default:
            return std::nullopt;
    }
}

// More than one point per two pixels: an area 600 wide is crowded from 301 points on.
bool crowded(std::size_t count, double areaWidth) {
    return static_cast<double>(count) > 2 * std::max(1.0, areaWidth) / 4;
}

}  // namespace tallyforge::look::plot
