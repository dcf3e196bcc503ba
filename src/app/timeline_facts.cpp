/*
 * Turns percentile series and the held-pace ratio into finished display texts. percentileGroups
 * builds one headed group per series from the small formatters above it, and heldPaceText words
 * what heldPace works out from the timeline.
 */
#include "app/timeline_facts.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "look/paint_kit.h"
#include "run/held_pace.h"

namespace tallyforge::app {
namespace {

// Three significant digits, as the series are kept.
QString milliseconds(double value) {
    // The power of ten of the first digit sets the decimals: 12.34 has magnitude 1 and gives "12.3
    // ms", 0.25 has -1 and gives "0.250 ms". Zero is handled apart because its logarithm is minus
    // infinity, which cannot be converted to an int.
    const double magnitude = value == 0 ? 0 : std::floor(std::log10(std::fabs(value)));
    const int decimals = std::clamp(2 - static_cast<int>(magnitude), 0, 4);
    return QString::number(value, 'f', decimals) + QStringLiteral(" ms");
}

QString countText(std::uint64_t count) {
    // The fixed English locale groups the digits with commas whatever the system's language.
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(count));
}

QString heading(const PercentileSeries& series) {
    const QString count = countText(series.count);
    if (series.name == "frame")
        return QStringLiteral("Frame times (%1 %2)").arg(count, series.count == 1 ? "frame" : "frames");
    if (series.name == "read") return QStringLiteral("4 KiB reads (%1)").arg(count);
    if (series.name == "write") return QStringLiteral("4 KiB writes (%1)").arg(count);
    // A series with another name is headed by that name as it stands.
    return QStringLiteral("%1 (%2)").arg(look::paint::qtext(series.name), count);
}

}  // namespace

std::vector<FactGroup> percentileGroups(const std::vector<PercentileSeries>& series) {
    std::vector<FactGroup> groups;
    for (const PercentileSeries& one : series) {
        FactGroup group{heading(one), {}};
        group.lines.push_back({QStringLiteral("p50"), milliseconds(one.p50Milliseconds)});
        group.lines.push_back({QStringLiteral("p99"), milliseconds(one.p99Milliseconds)});
        // This figure and the 1 % low are optional; without a value the group simply has fewer
        // lines.
        if (one.p999Milliseconds)
            group.lines.push_back({QStringLiteral("p99.9"), milliseconds(*one.p999Milliseconds)});
        group.lines.push_back({QStringLiteral("longest"), milliseconds(one.longestMilliseconds)});
        if (one.onePercentLowFPS)
            group.lines.push_back(
                {QStringLiteral("1 % low"), QString::number(*one.onePercentLowFPS, 'f', 1) + " FPS"});
        groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<HeldPaceText> heldPaceText(BenchmarkID benchmark, const Timeline& timeline) {
    const auto pace = heldPace(title(benchmark), timeline);
    if (!pace) return std::nullopt;
    HeldPaceText text;
    // A ratio exactly at the limit still counts as held.
    text.held = pace->ratio >= kHeldPaceLimits.ratio;
    text.figure = QString::number(pace->ratio, 'f', 2) +
                  QStringLiteral("x: its last third's rate over its first third's");
    if (pace->note) text.note = look::paint::qtext(*pace->note);
    return text;
}

}  // namespace tallyforge::app
