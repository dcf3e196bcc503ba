/*
 * Computes where a trend's points and ticks go in a plot, and composes the texts that describe the
 * same points. The geometry comes from the extremes of the data, which set up one time axis and
 * one score axis that the points and ticks share. Points keep their input order throughout, so an
 * index found by position also selects the trend point to describe. The functions hold no state.
 */
#include "app/history_plot.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "look/paint_kit.h"
#include "model/text_rules.h"

namespace tallyforge::app {
namespace {

namespace plot = look::plot;

QString scoreLabel(double score) {
    return QString::fromStdString(scoreText(score));
}

// The time is cut to the minute, not rounded, and given in UTC, so the text does not depend on the
// machine's time zone: 119 seconds gives "1970-01-01 00:01 UTC".
QString whenText(double seconds) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

}  // namespace

// With no points only the area is set; the range stays 0 to 0 and the lists stay empty. That early
// return also protects the front() calls below it.
PlotGeometry plotGeometry(const std::vector<TrendPoint>& points, QSizeF size) {
    PlotGeometry geometry;
    geometry.area = plot::plotArea(size, kPlotMargins);
    if (points.empty()) return geometry;

    double low = points.front().low, high = points.front().high;
    double first = points.front().time, last = points.front().time;
    std::vector<plot::SeriesPoint> series;
    series.reserve(points.size());
    for (const auto& point : points) {
        // The range comes from each point's low and high, not from its score, so that the spread
        // bars fit as well. A score of 100 with a spread of 90 to 115 needs 90 to 115.
        low = std::min(low, point.low);
        high = std::max(high, point.high);
        // The time span is searched for, so the geometry does not rely on the points being in time
        // order.
        first = std::min(first, point.time);
        last = std::max(last, point.time);
        series.push_back({point.time, point.score, point.low, point.high});
    }
    const plot::ValueRange range = plot::paddedRange(low, high);
    geometry.lowest = range.lowest;
    geometry.highest = range.highest;
    const QRectF& area = geometry.area;
    const auto x = plot::AxisMap::horizontal(first, last, area);
    const auto y = plot::AxisMap::vertical(range.lowest, range.highest, area);

    geometry.points = plot::placeSeries(series, x, y);
    geometry.marked.reserve(points.size());
    // One flag per point, pushed in the same order as geometry.points.
    for (const auto& point : points) geometry.marked.push_back(!point.changes.empty());

    if (area.isEmpty()) return geometry;  // no room to label anything
    geometry.scoreTicks = plot::valueTicks(y, plot::tickCount(area.height(), 48, 2, 8));
    geometry.timeTicks = plot::timeTicks(x, plot::tickCount(area.width(), 120, 2, 10));
    return geometry;
}

// The index found is valid for the trend points the geometry was made from and for marked, as all
// three share one order. It is absent when no point is within reach.
std::optional<std::size_t> pointAt(const PlotGeometry& geometry, QPointF position, double reach) {
    return plot::nearestPoint(geometry.points, position, reach);
}

QString pointDescription(const TrendPoint& point) {
    QString text = QStringLiteral("Run %1, %2\n%3 pts")
                       .arg(point.runID)
                       .arg(whenText(point.time))
                       .arg(scoreLabel(point.score));
    // With a single pass there is no spread to tell, so the bracket is left out.
    if (point.passes > 1) {
        text += QStringLiteral(" (%1 passes, %2 to %3)")
                    .arg(point.passes)
                    .arg(scoreLabel(point.low), scoreLabel(point.high));
    }
    for (const auto& change : point.changes) text += QLatin1Char('\n') + QString::fromStdString(change);
    return text;
}

QString plotName(BenchmarkID benchmark) {
    return look::paint::qtext(title(benchmark)) + QStringLiteral(" score over time");
}

// Expects the points oldest first: the first and the last give the period, and the last is called
// the newest. The range here is that of the scores, without the spread that plotGeometry() takes
// in.
QString plotSummary(BenchmarkID benchmark, const std::vector<TrendPoint>& points) {
    const QString name = look::paint::qtext(title(benchmark));
    if (points.empty()) return name + QStringLiteral(": no runs of this benchmark yet.");
    double low = points.front().score, high = low;
    std::size_t changed = 0;
    for (const auto& point : points) {
        low = std::min(low, point.score);
        high = std::max(high, point.score);
        if (!point.changes.empty()) ++changed;
    }
    const TrendPoint& newest = points.back();
    QStringList parts;
    // A single run gets its own sentence, since a period and a range would repeat the same time
    // and score.
    if (points.size() == 1) {
        parts << QStringLiteral("%1: 1 run, %2, %3 pts.")
                     .arg(name, whenText(newest.time), scoreLabel(newest.score));
    } else {
        parts << QStringLiteral("%1: %2 runs from %3 to %4.")
                     .arg(name)
                     .arg(points.size())
                     .arg(whenText(points.front().time), whenText(newest.time));
        parts << QStringLiteral("Scores from %1 to %2 pts; the newest, run %3, %4 pts.")
                     .arg(scoreLabel(low), scoreLabel(high))
                     .arg(newest.runID)
                     .arg(scoreLabel(newest.score));
    }
    if (changed > 0)
        parts << (changed == 1
                      ? QStringLiteral("1 run changed settings from the run before.")
                      : QStringLiteral("%1 runs changed settings from the run before.").arg(changed));
    parts << QStringLiteral("Arrow keys move between the runs.");
    return parts.join(QLatin1Char(' '));
}

QString loopDescription(const TrendPoint& point) {
    return QStringLiteral("Loop %1, %2\n%3 pts")
        .arg(point.runID)
        .arg(whenText(point.time))
        .arg(scoreLabel(point.score));
}

QString loopsPlotName(BenchmarkID benchmark, std::int64_t runID) {
    return look::paint::qtext(title(benchmark)) +
           QStringLiteral(" loops of stability test run %1").arg(runID);
}

// Each part ends with its own punctuation and the parts are joined by spaces. The failures are
// told apart from the points, so a test with no scored loop and 3 failed ones reads "no loop
// scored. 3 loops failed." after the name.
QString loopsPlotSummary(BenchmarkID benchmark, std::int64_t runID, const std::vector<TrendPoint>& points,
                         int failedLoops) {
    QStringList parts{loopsPlotName(benchmark, runID) + QLatin1Char(':')};
    if (points.empty()) {
        parts << QStringLiteral("no loop scored.");
    } else {
        // Safe to read the front only in this branch, where there is at least one point; low and
        // high both start from its score.
        double low = points.front().score, high = low;
        for (const auto& point : points) {
            low = std::min(low, point.score);
            high = std::max(high, point.score);
        }
        parts << QStringLiteral("%1 %2 scored, from %3 to %4 pts.")
                     .arg(points.size())
                     .arg(points.size() == 1 ? QStringLiteral("loop") : QStringLiteral("loops"))
                     .arg(scoreLabel(low), scoreLabel(high));
    }
    if (failedLoops > 0)
        parts << (failedLoops == 1 ? QStringLiteral("1 loop failed.")
                                   : QStringLiteral("%1 loops failed.").arg(failedLoops));
    parts << QStringLiteral("Arrow keys move between the loops.");
    return parts.join(QLatin1Char(' '));
}

}  // namespace tallyforge::app
