/*
 * Turns a stability test's records into the texts, colours and plot geometry that a panel draws,
 * without painting or keeping state. stabilitySeries reduces the records to loop times and scores,
 * and stabilityPlot places those in a frame: it first finds the longest time and each benchmark's
 * best score, then the range of values, and only then maps loops to pixels. The order of the
 * benchmarks is kept throughout, since a series' index picks its colour. stabilityFigureLines adds
 * the held pace to the verdict's own lines.
 */
#include "ui/stability_progress.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "look/app_theme.h"
#include "look/paint_kit.h"
#include "model/text_rules.h"
#include "run/stability_verdict_text.h"

namespace tallyforge::ui {

using look::SystemColor;
namespace plot = look::plot;

// A failed loop keeps its start time but loses whatever score was recorded, which is how
// stabilityPlot tells failures from points.
std::vector<StabilitySeries> stabilitySeries(const StabilityProgress& progress) {
    std::vector<StabilitySeries> all;
    for (const StabilityRecord& record : progress.records()) {
        StabilitySeries series{record.id, {}};
        for (const StabilityLoop& loop : record.loops) {
            series.loops.push_back(
                {loop.startSeconds, loop.failure ? std::nullopt : std::optional<double>(loop.score)});
        }
        all.push_back(std::move(series));
    }
    return all;
}

QString elapsedText(double seconds) {
    // NaN, infinity and negative times count as 0, since converting a non-finite double to an
    // integer is undefined. Fractions are cut: 3725.9 becomes 3725, which is 1 hour, 2 minutes and
    // 5 seconds, shown as 1:02:05.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    const QString tail = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}

QString stabilityStatusText(const StabilityProgress& progress, StabilityPhase phase,
                            std::optional<double> secondsLeft, double elapsedSeconds) {
    if (phase == StabilityPhase::finished || phase == StabilityPhase::stopped) {
        const int loops = progress.completedLoops();
        return QStringLiteral("%1 %2 in %3")
            .arg(loops)
            .arg(loops == 1 ? QStringLiteral("loop") : QStringLiteral("loops"))
            .arg(elapsedText(elapsedSeconds));
    }
    const QString loop = QStringLiteral("Loop %1").arg(progress.loopNumber());
    if (progress.plan().loops) return loop + QStringLiteral(" of %1").arg(*progress.plan().loops);
    // Rounding up turns 431.2 seconds into 432, shown as 7:12; elapsedText alone would cut it to
    // 7:11.
    const double left = secondsLeft ? std::ceil(std::max(0.0, *secondsLeft)) : 0;
    return loop + QStringLiteral(" \u00B7 ") + elapsedText(left) + QStringLiteral(" left");
}

QColor stabilitySeriesColour(std::size_t index) {
    // As many distinct colours as there are benchmarks, so a test of the whole suite never draws
    // two series alike: the system colours first, then the dark appearance's other hues.
    const std::array<QColor, benchmarkCount> colours{
        SystemColor::cyan(),   SystemColor::orange(), SystemColor::green(),  SystemColor::yellow(),
        SystemColor::blue(),   SystemColor::red(),    QColor(191, 90, 242),  QColor(255, 55, 95),
        QColor(102, 212, 207), QColor(94, 92, 230),   QColor(172, 142, 104), QColor(235, 235, 245),
        QColor(152, 152, 157)};
    // An index past the end starts over. If benchmarkCount outgrows the list, std::array fills the
    // rest with invalid default colours and still compiles, so a new benchmark needs a colour
    // here.
    return colours[index % colours.size()];
}

QColor stabilityWordColour(StabilityWord word) {
    switch (word) {
        case StabilityWord::stable:
            return SystemColor::green();
        case StabilityWord::slowsDown:
            return SystemColor::yellow();
        case StabilityWord::scoreVaries:
        case StabilityWord::computationError:
            return SystemColor::red();
    }
    return SystemColor::red();
}

namespace {

// Steps of elapsed time that read well as m:ss.
double elapsedStep(double span, int count) {
    // The smallest listed step that is at least span / count wins: 600 seconds over 8 give 75, so
    // 120. Past 7200 whole multiples of it are used: 90000 over 8 give 11250, so 14400.
    static constexpr std::array<double, 14> steps{1,   2,   5,   10,  15,   30,   60,
                                                  120, 300, 600, 900, 1800, 3600, 7200};
    const double wanted = span / std::max(1, count);
    for (double step : steps) {
        if (step >= wanted) return step;
    }
    return steps.back() * std::ceil(wanted / steps.back());
}

}  // namespace

StabilityPlot stabilityPlot(const std::vector<StabilitySeries>& series, std::optional<double> plannedSeconds,
                            QSizeF size) {
    StabilityPlot result;
    result.area = plot::plotArea(size, kStabilityPlotMargins);
    result.relative = series.size() > 1;

    double last = plannedSeconds.value_or(0);
    // Has to be complete before any share is worked out, since a late loop can raise the best and
    // so lower the shares of the earlier ones.
    std::vector<double> best(series.size(), 0);
    bool anyScore = false;
    for (std::size_t i = 0; i < series.size(); ++i) {
        for (const StabilityLoopPoint& loop : series[i].loops) {
            last = std::max(last, loop.seconds);
            if (loop.score) {
                best[i] = std::max(best[i], *loop.score);
                anyScore = true;
            }
        }
    }
    // A loop's value on the axis: its score, or its share of its benchmark's best.
    const auto value = [&](std::size_t i, double score) {
        // With a best of 200, a score of 190 stands at 95. A best of 0 gives 0 instead of a
        // division by zero.
        if (!result.relative) return score;
        return best[i] > 0 ? 100.0 * score / best[i] : 0.0;
    };
    // The flag makes the range start from the first value seen; starting from 0 would stretch the
    // axis down to 0 and flatten shares such as 95 to 100.
    double low = 0;
    double high = 0;
    bool first = true;
    for (std::size_t i = 0; i < series.size(); ++i) {
        for (const StabilityLoopPoint& loop : series[i].loops) {
            if (!loop.score) continue;
            const double v = value(i, *loop.score);
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
    }
    const bool anyLoop =
        std::any_of(series.begin(), series.end(), [](const StabilitySeries& s) { return !s.loops.empty(); });
    if (!anyLoop) {
        result.message = QStringLiteral("The first loop is running: its scores show as it returns.");
    } else if (!anyScore) {
        result.message = QStringLiteral("No loop has scored.");
    }

    const plot::ValueRange range = plot::paddedRange(low, high);
    const plot::AxisMap y = plot::AxisMap::vertical(range.lowest, range.highest, result.area);
    const plot::AxisMap x = plot::AxisMap::horizontal(0, last, result.area);
    if (anyScore) {
        const int valueCount = plot::tickCount(result.area.height(), 36, 2, 6);
        const bool percent = result.relative;
        result.valueTicks = plot::valueTicks(y, valueCount, [percent](double v, double step) {
            return percent ? plot::numberLabel(v, step) + QStringLiteral("%") : plot::numberLabel(v, step);
        });
    }
    if (last > 0) {
        const double step = elapsedStep(last, plot::tickCount(result.area.width(), 90, 2, 8));
        // The small allowance keeps a tick that falls on the end itself: 600 with a step of 120
        // gives six, from 0:00 to 10:00.
        for (double t = 0; t <= last + 1e-9; t += step)
            result.timeTicks.push_back({x.toPixel(t), elapsedText(t)});
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        StabilityPlot::Series placed{series[i].id, stabilitySeriesColour(i), {}, {}};
        std::vector<plot::SeriesPoint> values;
        for (const StabilityLoopPoint& loop : series[i].loops) {
            if (loop.score) {
                const double v = value(i, *loop.score);
                values.push_back({loop.seconds, v, v, v});
            } else {
                // Kept out of values, so a failure adds no point to the curve.
                placed.failures.emplace_back(x.toPixel(loop.seconds), result.area.bottom());
            }
        }
        placed.points = plot::placeSeries(values, x, y);
        result.series.push_back(std::move(placed));
    }
    return result;
}

std::vector<QString> stabilityFigureLines(BenchmarkID id, const StabilityVerdict& verdict,
                                          std::optional<double> heldPaceRatio) {
    std::vector<QString> lines;
    for (const std::string& line : stabilityVerdictLines(id, verdict))
        lines.push_back(look::paint::qtext(line));
    // The verdict names the worst loop's pace where the loops kept one; the latest loop's otherwise.
    if (heldPaceRatio && !verdict.worstHeldPace && !verdict.skipped) {
        const QString pace = QStringLiteral("Held pace %1 (latest loop)")
                                 .arg(look::paint::qtext(BenchmarkRunner::format(*heldPaceRatio, 2)));
        // After the score's figures, before what the process and a failure say.
        const auto at = std::find_if(lines.begin() + 1, lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Process:")) ||
                   line.startsWith(QStringLiteral("First failure"));
        });
        // The search skipped the first line, which names the benchmark, and relies on one being
        // there. It knows the later lines by their opening words, so rewording them in the verdict
        // text would move the pace to the end.
        lines.insert(at, pace);
    }
    return lines;
}

}  // namespace tallyforge::ui
