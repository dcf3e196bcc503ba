/*
 * Turns a benchmark's stored runs into a trend plot's data, without drawing anything.
 * trendPoints() filters the runs and notes which watched settings changed between plotted ones.
 * plotGeometry() then maps those points to pixel positions and axis ticks for a given size.
 * pointAt() finds the point near a position, and since the geometry keeps the order of its input,
 * that index also selects the trend point to pass to pointDescription().
 */
#include "app/history_plot.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "history/run_entry.h"
#include "model/text_rules.h"

namespace tallyforge::app {
namespace {

constexpr const char* kUnknown = "unknown";

// A missing text and an empty one both read as "unknown", so going from one to the other does not
// count as a change.
std::string knownOr(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : kUnknown;
}

// 1, 2 or 5 times a power of ten: the step that gives about `count` ticks over `span`.
double niceStep(double span, int count) {
    const double raw = span / std::max(count, 1);
    // A span of 1000 with count 4 gives raw 250 and magnitude 100; 100 and 200 are too small, so
    // the step is 500. Rounding up keeps the ticks from crowding. The span must be positive for
    // the logarithm.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * magnitude) return factor * magnitude;
    }
    // Reached when raw is above five magnitudes: 700 gives a step of 1000.
    return 10.0 * magnitude;
}

QString scoreLabel(double score) {
    return QString::fromStdString(scoreText(score));
}

// An axis label with as many decimals as the step between labels needs; millions as "12M", so
// the label fits the margin left of the axis.
QString tickLabel(double value, double step) {
    if (value == 0) return QStringLiteral("0");  // not "0M"
    const bool millions = step >= 1e5;
    const double unit = millions ? 1e6 : 1;
    // A step of 200000 is 0.2 in millions, whose logarithm floors to -1, so one decimal: 1400000
    // reads "1.4M". The small addend stops a logarithm that lands just under a whole number from
    // adding a needless decimal, and steps of 1 or more clamp to none.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step / unit) + 1e-9)), 0, 6);
    return QString::number(value / unit, 'f', decimals) + (millions ? QStringLiteral("M") : QString());
}

// The span of the whole axis picks the format, so the labels of one plot match: seconds below ten
// minutes, minutes below two days, days below 300 days, and months beyond that. Times are in UTC.
QString timeLabel(double seconds, double span) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
    if (span < 600.0) return when.toString(QStringLiteral("HH:mm:ss"));
    if (span < 2 * 86400.0) return when.toString(QStringLiteral("HH:mm"));
    if (span < 300 * 86400.0) return when.toString(QStringLiteral("MMM d"));
    return when.toString(QStringLiteral("MMM yyyy"));
}

}  // namespace

WatchedSettings watchedSettings(const history::RunSetting& setting) {
    std::string power = kUnknown;
    // Either sign of battery use is enough, so a discharging battery wins even when mains is
    // reported online. An absent value equals neither true nor false; with both absent the source
    // stays "unknown".
    if (setting.batteryDischarging == std::optional<bool>(true) ||
        setting.acOnline == std::optional<bool>(false))
        power = "battery";
    else if (setting.acOnline == std::optional<bool>(true))
        power = "mains";
    return {knownOr(setting.governor), knownOr(setting.kernel), power, knownOr(setting.gpu)};
}

std::vector<std::string> settingChanges(const WatchedSettings& before, const WatchedSettings& after) {
    std::vector<std::string> changes;
    // "unknown" is compared like any other value, so a run without a recorded governor yields an
    // entry such as "governor: performance -> unknown".
    const auto compare = [&changes](const char* name, const std::string& b, const std::string& a) {
        if (b != a) changes.push_back(std::string(name) + ": " + b + " -> " + a);
    };
    compare("governor", before.governor, after.governor);
    compare("kernel", before.kernel, after.kernel);
    compare("power source", before.powerSource, after.powerSource);
    compare("GPU", before.gpu, after.gpu);
    return changes;
}

std::vector<TrendPoint> trendPoints(const std::vector<history::ListedRun>& runs,
                                    const std::vector<history::RunSetting>& settings) {
    std::unordered_map<std::int64_t, const history::RunSetting*> byRun;
    byRun.reserve(settings.size());
    // The map points into the caller's vector, which outlives this call. If a run ID occurs twice,
    // emplace keeps the first entry.
    for (const auto& setting : settings) byRun.emplace(setting.runID, &setting);

    std::vector<TrendPoint> points;
    points.reserve(runs.size());
    std::optional<WatchedSettings> previous;
    // Walks the list backwards, so runs given newest first come out oldest first and each is
    // compared with the one before it in time.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto& benchmark = run->benchmark;
        // Skipped runs do not touch `previous`. If the kernel changed in a failed run, the change
        // appears on the next plotted point instead of being lost.
        if (!benchmark || benchmark->status != "ok" || !benchmark->score || !std::isfinite(*benchmark->score))
            continue;
        const auto started = history::parseISOTime(run->run.startedAt);
        if (!started) continue;
        TrendPoint point;
        point.runID = run->run.runID;
        point.time = std::chrono::duration<double>(started->time_since_epoch()).count();
        point.score = *benchmark->score;
        // Starting from the score means the range contains it even when the passes all lie to one
        // side; without passes the range has no height.
        point.low = point.high = point.score;
        for (const double pass : benchmark->passScores) {
            point.low = std::min(point.low, pass);
            point.high = std::max(point.high, pass);
        }
        point.passes = std::max<int>(1, static_cast<int>(benchmark->passScores.size()));
        const auto found = byRun.find(point.runID);
        const WatchedSettings current =
            found != byRun.end() ? watchedSettings(*found->second) : watchedSettings(history::RunSetting{});
        // The first plotted point has nothing to compare with and carries no changes.
        if (previous) point.changes = settingChanges(*previous, current);
        previous = current;
        points.push_back(std::move(point));
    }
    return points;
}

PlotGeometry plotGeometry(const std::vector<TrendPoint>& points, QSizeF size) {
    PlotGeometry geometry;
    const double width = std::max(0.0, size.width() - kPlotLeftMargin - kPlotRightMargin);
    const double height = std::max(0.0, size.height() - kPlotTopMargin - kPlotBottomMargin);
    geometry.area = QRectF(kPlotLeftMargin, kPlotTopMargin, width, height);
    if (points.empty()) return geometry;

    double low = points.front().low, high = points.front().high;
    double first = points.front().time, last = points.front().time;
    for (const auto& point : points) {
        low = std::min(low, point.low);
        high = std::max(high, point.high);
        first = std::min(first, point.time);
        last = std::max(last, point.time);
    }
    // A little room above and below; a flat trend gets a band of its own.
    const double span = high - low;
    // Scores from 100 to 200 get a pad of 8, so the axis runs from 92 to 208. A flat 1000 gets 50
    // each way, and a flat 0 gets 1, which the floor at zero turns into 0 to 1.
    const double pad = span > 0 ? span * 0.08 : std::max(std::fabs(high) * 0.05, 1.0);
    geometry.lowest = std::max(0.0, low - pad);
    geometry.highest = high + pad;
    // Keeps yOf() from dividing by zero: a flat -1 has a pad of 1, so both ends would be 0.
    if (geometry.lowest == geometry.highest) geometry.highest = geometry.lowest + 1;

    const QRectF& area = geometry.area;
    // Pixel y grows downwards, so a higher score gives a smaller y.
    const auto yOf = [&](double score) {
        return area.bottom() -
               (score - geometry.lowest) / (geometry.highest - geometry.lowest) * area.height();
    };
    // With a single run, or runs all at one moment, there is no time scale to divide by, and the
    // points go to the horizontal centre.
    const double duration = last - first;
    const auto xOf = [&](double time) {
        return duration > 0 ? area.left() + (time - first) / duration * area.width() : area.center().x();
    };

    geometry.points.reserve(points.size());
    for (const auto& point : points) {
        // One entry per trend point in the same order, which pointAt() relies on for its index.
        geometry.points.push_back({QPointF(xOf(point.time), yOf(point.score)), yOf(point.high),
                                   yOf(point.low), !point.changes.empty()});
    }

    if (geometry.area.isEmpty()) return geometry;  // no room to label anything
    // About one label per 48 pixels: a height of 240 asks for 5. On the 92 to 208 axis that makes
    // a step of 50.
    const int scoreCount = std::clamp(static_cast<int>(height / 48), 2, 8);
    const double step = niceStep(geometry.highest - geometry.lowest, scoreCount);
    // Starts at the first multiple of the step inside the axis, here 100, then 150 and 200. The
    // slack keeps a top tick that repeated addition has pushed slightly past the end.
    for (double value = std::ceil(geometry.lowest / step) * step; value <= geometry.highest + step * 1e-9;
         value += step)
        geometry.scoreTicks.push_back({yOf(value), tickLabel(value, step)});

    if (duration <= 0) {
        geometry.timeTicks.push_back({area.center().x(), timeLabel(first, 0)});
    } else {
        const int timeCount = std::clamp(static_cast<int>(width / 120), 2, 10);
        // Runs through timeCount inclusive, so the first and last ticks fall on the first and last
        // run.
        for (int i = 0; i <= timeCount; ++i) {
            const double time = first + duration * i / timeCount;
            QString label = timeLabel(time, duration);
            // Runs seconds apart on a wide plot: one label per distinct text.
            if (!geometry.timeTicks.empty() && geometry.timeTicks.back().label == label) continue;
            geometry.timeTicks.push_back({xOf(time), std::move(label)});
        }
    }
    return geometry;
}

std::optional<std::size_t> pointAt(const PlotGeometry& geometry, QPointF position, double reach) {
    std::optional<std::size_t> nearest;
    // Distances stay squared, which saves the square roots. A point exactly `reach` away still
    // counts, and of two equally near points the later one wins.
    double best = reach * reach;
    for (std::size_t i = 0; i < geometry.points.size(); ++i) {
        const QPointF d = geometry.points[i].centre - position;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

QString pointDescription(const TrendPoint& point) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(point.time * 1000.0), Qt::UTC);
    QString text = QStringLiteral("Run %1, %2\n%3 pts")
                       .arg(point.runID)
                       .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC"))
                       .arg(scoreLabel(point.score));
    // With a single pass the range adds nothing, so only the score is shown.
    if (point.passes > 1) {
        text += QStringLiteral(" (%1 passes, %2 to %3)")
                    .arg(point.passes)
                    .arg(scoreLabel(point.low), scoreLabel(point.high));
    }
    for (const auto& change : point.changes) text += QLatin1Char('\n') + QString::fromStdString(change);
    return text;
}

}  // namespace tallyforge::app
