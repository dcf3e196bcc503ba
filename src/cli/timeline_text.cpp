/*
 * Renders each result that has a timeline as a title, an aligned table of samples and its
 * percentiles, with a blank line between results. A fixed list of candidate columns is cut down to
 * those the timeline has values for. That reduced list then drives both the heading and the rows,
 * so cells and headings stay in step.
 */
#include "cli/timeline_text.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "cli/cli_report.h"
#include "cli/percentiles_text.h"
#include "model/text_rules.h"

namespace tallyforge::cli {
namespace {

struct Column {
    // Null stands for the timeline's own unit, which is known only once a timeline is at hand.
    const char* heading;
    std::function<std::optional<double>(const TimelineSample&)> value;
    int decimals;
};

std::vector<Column> columns() {
    return {
        {nullptr, [](const TimelineSample& s) { return s.rate; }, 1},  // headed by the unit
        {"Clock MHz", [](const TimelineSample& s) { return s.clockMeanMHz; }, 0},
        {"Min MHz", [](const TimelineSample& s) { return s.clockMinMHz; }, 0},
        {"Max MHz", [](const TimelineSample& s) { return s.clockMaxMHz; }, 0},
        {"CPU °C", [](const TimelineSample& s) { return s.cpuCelsius; }, 1},
        {"GPU °C", [](const TimelineSample& s) { return s.gpuCelsius; }, 1},
        {"Watts", [](const TimelineSample& s) { return s.watts; }, 1},
        {"Busy %", [](const TimelineSample& s) { return s.busyPercent; }, 1},
        {"Steal %", [](const TimelineSample& s) { return s.stealPercent; }, 1},
    };
}

std::string tableOf(const Timeline& timeline) {
    std::vector<Column> shown;
    for (auto& column : columns()) {
        // One sample with a value is enough to show a column. The choice is made per timeline, so
        // two tables of one run can have different columns.
        const bool any = std::any_of(timeline.samples.begin(), timeline.samples.end(),
                                     [&](const TimelineSample& s) { return column.value(s).has_value(); });
        if (any) shown.push_back(std::move(column));
    }
    std::vector<std::vector<std::string>> rows;
    // One row more than the samples, for the heading: 120 samples make 121 rows.
    rows.reserve(timeline.samples.size() + 1);
    std::vector<std::string>& heading = rows.emplace_back();
    heading.emplace_back("s");
    for (const auto& column : shown)
        heading.emplace_back(column.heading != nullptr ? column.heading : timeline.unit);
    for (const auto& sample : timeline.samples) {
        std::vector<std::string>& row = rows.emplace_back();
        row.push_back(BenchmarkRunner::format(sample.seconds, 2));
        for (const auto& column : shown) {
            const auto value = column.value(sample);
            // A sample without this reading still gets a cell, so the later columns do not shift
            // left. A reading of zero is a value and prints as a number, not as "-".
            row.push_back(value ? BenchmarkRunner::format(*value, column.decimals) : "-");
        }
    }
    return alignedTable(rows);
}

}  // namespace

std::string timelinesText(std::span<const ResultTimeline> timelines) {
    std::string text;
    for (const auto& result : timelines) {
        if (!result.timeline) continue;
        if (!text.empty()) text += "\n";
        text += std::string(title(result.id)) + "\n" + tableOf(*result.timeline);
        // Wrapped as a list of one, because the percentile text is written for a span of results.
        const ResultPercentiles percentiles{result.id, result.percentiles};
        text += percentilesText(std::span(&percentiles, 1));
    }
    return text;
}

}  // namespace tallyforge::cli
