/*
 * Checks the text a stability test prints, both loop by loop and at its end, from hand-made pass
 * results, so no benchmark runs. Both tests feed a StabilityProgress in running order, passes
 * first and then the end of their loop, and compare the wording.
 */
#include "cli/stability_report.h"

#include <gtest/gtest.h>

#include "run/stability_json.h"

#include <string>
#include <vector>

namespace tallyforge::cli {
namespace {

BenchmarkOutcome ok(double score) {
    return {OutcomeStatus::ok, score, {"Rate", "1", "x"}, std::nullopt, 1.0, "Ran."};
}

// Each loop's line as its pass returns: the share its checks took beside the score where the
// workload measured them, nothing where it did not, and a failed loop's text alone.
TEST(StabilityTally, PrintsEachLoopOnceWithTheShareOfItsChecks) {
    StabilityProgress progress(StabilityPlan{std::nullopt, 2, nullptr},
                               {BenchmarkID::cpuFloating, BenchmarkID::openCLCompute});
    StabilityTally tally;
    progress.passReturned(
        BenchmarkID::cpuFloating, 0.0, ok(1500),
        {LoopCheckCost{.checkSeconds = 0.3, .passSeconds = 15.0}, 0.98, std::nullopt, std::nullopt});
    // 0.3 s of checks in a 15.0 s pass is the 2.0% shown; the pace of 0.98 has no place in this
    // line.
    EXPECT_EQ(tally.newLoops(progress),
              std::vector<std::string>{
                  "Loop 1, CPU Multi-Core: 1500.0 pts (started at 0.0 s; checks 2.0% of 15.0 s)"});
    progress.passReturned(BenchmarkID::openCLCompute, 15.0, ok(700));
    progress.loopFinished(16.0);
    progress.passReturned(
        BenchmarkID::cpuFloating, 16.0, BenchmarkOutcome::failed("disk full"),
        {LoopCheckCost{.checkSeconds = 0.1, .passSeconds = 1.0}, std::nullopt, std::nullopt, std::nullopt});
    // The tally hands out only what came since the last call, here two passes from different
    // loops. The failed one had check times too, yet prints none.
    EXPECT_EQ(tally.newLoops(progress),
              (std::vector<std::string>{"Loop 1, OpenCL Compute: 700.00 pts (started at 15.0 s)",
                                        "Loop 2, CPU Multi-Core: failed: disk full"}));
    EXPECT_TRUE(tally.newLoops(progress).empty());
}

TEST(StabilityReport, TheVerdictCarriesTheWorstHeldPaceAndTheDearestChecks) {
    StabilityProgress progress(StabilityPlan{std::nullopt, 3, nullptr}, {BenchmarkID::memoryStream});
    // Worst pace and dearest checks both sit in the middle loop, so a report that took the first
    // or last loop would fail.
    const double paces[] = {0.99, 0.95, 0.97};
    const double checks[] = {0.2, 0.3, 0.25};
    for (int i = 0; i < 3; ++i) {
        progress.passReturned(BenchmarkID::memoryStream, i * 12.0, ok(20000),
                              {LoopCheckCost{.checkSeconds = checks[i], .passSeconds = 12.0}, paces[i],
                               std::nullopt, std::nullopt});
        progress.loopFinished((i + 1) * 12.0);
    }
    const auto verdicts = stabilityVerdicts(progress, {});
    const std::string text = stabilityReportText(progress, verdicts);
    // The lowest pace is 0.95, and 0.3 s of 12.0 s is 2.5%, both in loop 2.
    EXPECT_NE(text.find("\n  Held pace: 0.95 at worst (loop 2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  Checks: 2.5% of a pass at most (loop 2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Stability Test: Stable after 3 loops\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tallyforge::cli
