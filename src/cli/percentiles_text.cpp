/*
 * Turns percentile series into text lines. percentilesOf picks the results that have series from
 * the recorder, percentilesText walks them and has percentileLine write each series, and figure
 * formats each number on the way.
 */
#include "cli/percentiles_text.h"

#include <cmath>
#include <cstdio>

namespace tallyforge::cli {
namespace {

// Three significant digits as the JSON keeps them, never in exponent form: 0.081, 0.43, 12.5, 1250.
std::string figure(double value) {
    char text[32];
    // Infinity and NaN become a dash, so the line keeps its shape without a value.
    if (!std::isfinite(value)) return "-";
    // From 1000 up, %.3g would print 1250 as 1.25e+03, so whole digits are printed instead.
    if (std::fabs(value) >= 1000) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g", value);
    }
    return text;
}

}  // namespace

std::string percentileLine(std::string_view benchmarkTitle, const PercentileSeries& series) {
    std::string line(benchmarkTitle);
    line += " " + series.name + (series.p999Milliseconds ? " latency" : " time");
    line += " p50 " + figure(series.p50Milliseconds) + " ms, p99 " + figure(series.p99Milliseconds) + " ms";
    if (series.p999Milliseconds) line += ", p99.9 " + figure(*series.p999Milliseconds) + " ms";
    line += ", longest " + figure(series.longestMilliseconds) + " ms";
    if (series.onePercentLowFPS) line += ", 1 % low " + figure(*series.onePercentLowFPS) + " FPS";
    return line;
}

std::vector<ResultPercentiles> percentilesOf(const RunConditionsRecorder& recorder,
                                             const std::vector<BenchmarkID>& ids) {
    std::vector<ResultPercentiles> kept;
    for (BenchmarkID id : ids) {
        const ResultRecord* record = recorder.result(id);
        // An id without a record, or whose record has no series, is left out, so a returned entry
        // has at least one line to print.
        if (record != nullptr && !record->percentiles.empty()) kept.push_back({id, record->percentiles});
    }
    return kept;
}

std::string percentilesText(std::span<const ResultPercentiles> results) {
    std::string text;
    for (const ResultPercentiles& result : results) {
        for (const PercentileSeries& series : result.series)
            text += percentileLine(title(result.id), series) + "\n";
    }
    return text;
}

}  // namespace tallyforge::cli
