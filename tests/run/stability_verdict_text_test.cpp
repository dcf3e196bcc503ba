/*
 * Pins the exact text that stabilityVerdictLines writes for a benchmark and its verdict. Each test
 * builds loops by hand, passes them through judgeStability and compares the joined lines in one
 * go, so the rounding, the order of the lines and which of them are left out are checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/stability_verdict.h"
#include "run/stability_verdict_text.h"

namespace tallyforge {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Uses decimal megabytes, as the report does: 20 MB anonymous plus the fixed 30 MB is printed as
// resident 50.0 MB.
ProcessCensus census(int descriptors, int threads, std::int64_t anonymousMB) {
    ProcessCensus c;
    c.fileDescriptors = descriptors;
    c.threads = threads;
    c.residentAnonymousBytes = anonymousMB * 1'000'000;
    c.residentBytes = c.residentAnonymousBytes + 30'000'000;
    return c;
}

// Scores of 1000 down to 997 give 997 / 1000 = 99.7 %. The line falls 10 points per 10 minutes
// against a mean of 998.5, which rounds to -1.0 %.
TEST(StabilityVerdictText, AStableRunWithEveryFigure) {
    std::vector<StabilityLoop> loops;
    for (int i = 0; i < 4; ++i) {
        StabilityLoop loop;
        loop.startSeconds = 60.0 * i;
        loop.score = 1000.0 - i;
        loop.census = census(6, 4, 20);
        loops.push_back(loop);
    }
    StabilityConditions conditions;
    conditions.peakCPUCelsius = 78.0;
    conditions.peakGPUCelsius = 61.5;
    conditions.coreThrottleEvents = 0;
    conditions.packageThrottleEvents = 3;
    EXPECT_EQ(joined(stabilityVerdictLines(BenchmarkID::cpuFloating, judgeStability(loops, conditions))),
              "CPU Multi-Core: Stable\n"
              "Stability 99.7% (worst 997.00, best 1000.0 pts over 4 loops)\n"
              "Drift -1.0% per 10 min\n"
              "Peak temperature: CPU 78.0 \u00B0C, GPU 61.5 \u00B0C\n"
              "Throttle events: core 0, package 3\n"
              "Process: steady (6 descriptors, 4 threads, resident 50.0 MB)\n");
}

TEST(StabilityVerdictText, AComputationErrorWithWhatGrew) {
    std::vector<StabilityLoop> loops(3);
    for (int i = 0; i < 3; ++i) {
        loops[i].startSeconds = 30.0 * i;
        loops[i].score = 12'000.0;
        loops[i].census = census(6 + i, 4, 20);
    }
    // The score stays at 12000 here, yet the verdict counts the failed loop as 0.00 and takes the
    // drift from the first two loops alone. Its census still counts: the descriptors run from 6 to
    // this loop's 8.
    loops[2].failure = "Memory Stream: computation error in loop 3: the result differs from the known answer";
    loops[2].computationError = true;
    EXPECT_EQ(
        joined(stabilityVerdictLines(BenchmarkID::memoryStream, judgeStability(loops, {}))),
        "Memory Stream: Unstable: computation error\n"
        "Stability 0.0% (worst 0.00, best 12000 pts over 3 loops)\n"
        "Drift 0.0% per 10 min\n"
        "Peak temperature: no sensor answered\n"
        "Throttle events: not counted on this machine\n"
        "Process: grew (descriptors 6 to 8)\n"
        "First failure, loop 3: Memory Stream: computation error in loop 3: the result differs from the "
        "known answer\n");
}

// A line needs two points, so the drift line is dropped, and without a census so is the process
// line.
TEST(StabilityVerdictText, OneLoopHasNoDrift) {
    StabilityLoop loop;
    loop.score = 1234.5;
    EXPECT_EQ(joined(stabilityVerdictLines(BenchmarkID::ssdRandom, judgeStability({&loop, 1}, {}))),
              "SSD Random: Stable\n"
              "Stability 100.0% (worst 1234.5, best 1234.5 pts over 1 loop)\n"
              "Peak temperature: no sensor answered\n"
              "Throttle events: not counted on this machine\n");
}

}  // namespace
}  // namespace tallyforge
