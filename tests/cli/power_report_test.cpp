// The runner's table and the line under it: a Points/W column when any power source was read,
// otherwise one line saying why there is none, with the hint where permission is missing.
#include <gtest/gtest.h>

#include "cli/cli_report.h"

namespace tallyforge::cli {
namespace {

using B = BenchmarkID;

BenchmarkRowState okRow(double score) {
    BenchmarkOutcome outcome{OutcomeStatus::ok, score, {"Rate", "1.00", "MB/s"}, std::nullopt, 45.0, "Ran."};
    return {TestRunState::done, outcome};
}

struct PowerCase {
    const char* name;
    RunPower power;
    const char* table;
    const char* line;
};

class PowerColumn : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerColumn, ShowsTheFiguresOrSaysWhyThereAreNone) {
    const PowerCase& c = GetParam();
    BenchmarkRows rows;
    rows[B::cpuFloating] = okRow(1000);
    rows[B::cineTile] = okRow(500);
    rows[B::ssdRandom] = {TestRunState::failed, BenchmarkOutcome::failed("Stopped.")};
    EXPECT_EQ(outcomeTable(rows, {B::cpuFloating, B::cineTile, B::ssdRandom}, false, {}, {}, c.power),
              c.table);
    EXPECT_EQ(powerText(c.power), c.line);
}

constexpr const char* kPlainTable =
    "Benchmark        Status  Score       Result     Also  Duration\n"
    "CPU Multi-Core   done    1000.0 pts  1.00 MB/s        45.0 s\n"
    "CPU Tile Render  done    500.00 pts  1.00 MB/s        45.0 s\n"
    "SSD Random       failed  -           Stopped.         0.0 s\n";

INSTANTIATE_TEST_SUITE_P(
    States, PowerColumn,
    ::testing::Values(
        // A benchmark without a figure (its basis did not read whole) shows a dash, as does
        // one that failed whatever was read.
        PowerCase{
            "present",
            {.state = PowerState::present,
             .perWatt = {{B::cpuFloating,
                          {.pointsPerWatt = 12.5, .watts = 80, .basis = PowerBasis::cpuPackage}},
                         {B::ssdRandom, {.pointsPerWatt = 1, .watts = 9, .basis = PowerBasis::battery}}},
             .permissionHint = "",
             .anyRecord = true},
            "Benchmark        Status  Score       Result     Also  Duration  Points/W\n"
            "CPU Multi-Core   done    1000.0 pts  1.00 MB/s        45.0 s    12.50 (80.0 W, CPU package)\n"
            "CPU Tile Render  done    500.00 pts  1.00 MB/s        45.0 s    -\n"
            "SSD Random       failed  -           Stopped.         0.0 s     -\n",
            ""},
        PowerCase{"unavailable",
                  {.state = PowerState::absent, .perWatt = {}, .permissionHint = "", .anyRecord = true},
                  kPlainTable,
                  "Power: Unavailable\n"},
        PowerCase{"needsPermission",
                  {.state = PowerState::needsPermission,
                   .perWatt = {},
                   .permissionHint = "Only root may read /sys/x; to allow it, see the README.",
                   .anyRecord = true},
                  kPlainTable,
                  "Power: Needs permission. Only root may read /sys/x; to allow it, see the README.\n"},
        // Nothing ran (a run stopped at once): nothing to say about power either.
        PowerCase{"nothingRan", {}, kPlainTable, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner takes the state, the figures and the hint from the records of the run.
TEST(RunPower, ComesFromTheRecordsOfTheRun) {
    RunConditionsRecorder recorder(ConditionsProbe("/nonexistent"), "/nonexistent",
                                   std::chrono::milliseconds(5));
    recorder.runStarted();
    recorder.benchmarkStarted(B::memoryStream);
    recorder.beginPass();
    recorder.passFinished(okRow(51).outcome.value());
    recorder.benchmarkFinished(B::memoryStream);
    recorder.runFinished(false);
    const RunPower power = runPowerOf(recorder, {B::memoryStream, B::cpuInteger});
    EXPECT_EQ(power.state, PowerState::absent);
    EXPECT_TRUE(power.perWatt.empty());
    EXPECT_TRUE(power.anyRecord);
    EXPECT_FALSE(runPowerOf(recorder, {B::cpuInteger}).anyRecord);
}

}  // namespace
}  // namespace tallyforge::cli
