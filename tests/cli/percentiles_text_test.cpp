/*
 * Fixes the exact text that percentile series are printed as. The first test formats single series
 * with percentileLine; the second passes whole results to percentilesText, which takes the titles
 * from the benchmark IDs and gives one line for each series. The series helper builds the input
 * for both.
 */
#include "cli/percentiles_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tallyforge::cli {
namespace {

PercentileSeries series(std::string name, double p50, double p99, std::optional<double> p999, double longest,
                        std::optional<double> lowFPS = std::nullopt) {
    PercentileSeries one;
    one.name = std::move(name);
    // The count does not show in the expected lines, so one fixed value serves every case.
    one.count = 100;
    one.p50Milliseconds = p50;
    one.p99Milliseconds = p99;
    one.p999Milliseconds = p999;
    one.longestMilliseconds = longest;
    one.onePercentLowFPS = lowFPS;
    return one;
}

struct LineCase {
    const char* title = nullptr;
    PercentileSeries series;
    const char* line = nullptr;
};

TEST(PercentilesText, EachKindOfSeriesReadsAsItsOwnLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A missing p99.9 or 1 % low drops its part of the line, while a NaN keeps its part and prints
    // a dash. The series name also picks the wording: "read" gives "read latency" and "frame"
    // gives "frame time".
    const LineCase cases[] = {
        {"SSD Random", series("read", 0.081, 0.43, 1.9, 12.5),
         "SSD Random read latency p50 0.081 ms, p99 0.43 ms, p99.9 1.9 ms, longest 12.5 ms"},
        {"GPU Visual Tour", series("frame", 8.33, 12.1, std::nullopt, 20.4, 48.2),
         "GPU Visual Tour frame time p50 8.33 ms, p99 12.1 ms, longest 20.4 ms, 1 % low 48.2 FPS"},
        // Large figures stay whole numbers, never "1.25e+03"; a figure that did not read is a dash.
        {"RAW Metal Decode", series("frame", 1250.4, 2000, std::nullopt, nan),
         "RAW Metal Decode frame time p50 1250 ms, p99 2000 ms, longest - ms"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(percentileLine(c.title, c.series), c.line);
}

TEST(PercentilesText, EveryResultsSeriesInOrderAndNothingWithoutAny) {
    const std::vector<ResultPercentiles> results{
        {BenchmarkID::ssdRandom, {series("read", 0.1, 0.2, 0.3, 0.4), series("write", 1, 2, 3, 4)}},
        {BenchmarkID::memoryStream, {}},
        {BenchmarkID::cineTile, {series("frame", 50, 60, std::nullopt, 70)}},
    };
    EXPECT_EQ(percentilesText(results),
              "SSD Random read latency p50 0.1 ms, p99 0.2 ms, p99.9 0.3 ms, longest 0.4 ms\n"
              "SSD Random write latency p50 1 ms, p99 2 ms, p99.9 3 ms, longest 4 ms\n"
              "CPU Tile Render frame time p50 50 ms, p99 60 ms, longest 70 ms\n");
    // Taking one element from index 1 leaves only the result without series, which must give no
    // text at all, not even a title or a line break.
    EXPECT_EQ(percentilesText(std::span(results).subspan(1, 1)), "");
}

}  // namespace
}  // namespace tallyforge::cli
