#pragma once

// The geometry every chart shares: the plotting area inside its margins, linear maps between
// values and pixels both ways, ticks with their labels (numbers, and wall-clock times that carry
// the date when the span crosses a day), series placed in the area, and the point a pointer or a
// key chooses. Pure functions of (series, size): tests call them without painting anything.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tallyforge::look::plot {

struct Margins {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

// The area inside `margins`; empty (never negative) when the size leaves no room.
QRectF plotArea(QSizeF size, const Margins& margins);

// A linear map from the values `first`..`last` to the pixels `origin`..`origin + length`
// (a negative length runs upwards, as a value axis does). A range of no width maps every value
// to the middle, so a single point sits in the centre of its axis.
struct AxisMap {
    double first = 0;
    double last = 0;
    double origin = 0;
    double length = 0;

    static AxisMap horizontal(double first, double last, const QRectF& area);
    static AxisMap vertical(double lowest, double highest, const QRectF& area);  // lowest at the bottom

    double toPixel(double value) const;
    // The value under `pixel`; `first` when the range has no width.
    double toValue(double pixel) const;
};

// The value range a series of `low`..`high` gets on its axis: a little room above and below, a
// flat series a band of its own, and (with `floorAtZero`) never below zero.
struct ValueRange {
    double lowest = 0;
    double highest = 0;
};
ValueRange paddedRange(double low, double high, bool floorAtZero = true);

struct Tick {
    double position = 0;  // y for a value axis, x for a time axis
    QString label;
};

// 1, 2 or 5 times a power of ten: the step that gives about `count` ticks over `span`.
double niceStep(double span, int count);
// How many ticks fit `length` pixels at about one per `spacing`, within `fewest`..`most`.
int tickCount(double length, double spacing, int fewest, int most);

// Seconds from a start ("0 s", "2.5 s", "10 s") at whole steps over the map's range, left to
// right, for a plot of one pass over time; a range of no width gets one tick in the middle.
std::vector<Tick> secondsTicks(const AxisMap& map, int count);

// Charts with several value axes over one time axis: `area` cut into lanes one above the other,
// each as tall as its share of `weights`, `gap` pixels apart. None without weights; a lane never
// gets a negative height.
std::vector<QRectF> stackedLanes(const QRectF& area, const std::vector<double>& weights, double gap);

// A number with as many decimals as the step between labels needs; millions as "12M", so a
// label fits the margin left of a value axis.
QString numberLabel(double value, double step);
using LabelFunction = std::function<QString(double value, double step)>;
// Ticks at whole steps inside the map's range, bottom to top, labelled by `label`.
std::vector<Tick> valueTicks(const AxisMap& map, int count, const LabelFunction& label = numberLabel);

// A wall-clock time (seconds since the epoch, shown in UTC) as precise as a span of `span`
// seconds needs: seconds, minutes, days or months. With `withDate` a time of day carries its date.
QString timeLabel(double seconds, double span, bool withDate);
// Whether `first` and `last` (seconds since the epoch) fall on different days in UTC.
bool crossesDay(double first, double last);
// `count` + 1 evenly spaced time ticks over the map's range, left to right, one per distinct
// label; a range of no width gets one tick in the middle.
std::vector<Tick> timeTicks(const AxisMap& map, int count);

// A series as values: x, y and, where it has one, the spread around y. A y that is not finite
// (NaN) is a gap: a sample without that reading; it is placed off the plot and breaks the curve.
struct SeriesPoint {
    double x = 0;
    double y = 0;
    double low = 0;  // equal to y without a spread
    double high = 0;
};
struct PlacedPoint {
    QPointF centre;
    double top = 0;  // the spread's ends in pixels; equal to centre.y() without one
    double bottom = 0;
};
std::vector<PlacedPoint> placeSeries(const std::vector<SeriesPoint>& series, const AxisMap& x,
                                     const AxisMap& y);
// Whether the point sits on the plot: a gap's centre is not finite.
bool isPlaced(const PlacedPoint& point);

// The point whose centre is nearest `position` within `reach`, for hovering.
std::optional<std::size_t> nearestPoint(const std::vector<PlacedPoint>& points, QPointF position,
                                        double reach);
// The point nearest `x` along the axis alone, for a cursor that follows the pointer over time.
std::optional<std::size_t> nearestInX(const std::vector<PlacedPoint>& points, double x);

// Keyboard movement between `count` points, oldest to newest.
enum class Step { previous, next, first, last };
// The step a key asks for: Left, Right, Home and End without modifiers (the keypad's flag aside);
// none for any other key, which then goes on to the window (Esc, Tab, Ctrl+W).
std::optional<Step> stepForKey(int key, Qt::KeyboardModifiers modifiers);
// The point a key moves to from `current`; none chosen yet starts at the newest (or the
// oldest for `first`); the ends hold. None when there are no points.
std::optional<std::size_t> stepped(std::optional<std::size_t> current, std::size_t count, Step step);

// Whether so many points share the area's pixel columns that they are drawn plainly (no
// smoothing, stamped).
bool crowded(std::size_t count, double areaWidth);

}  // namespace tallyforge::look::plot
