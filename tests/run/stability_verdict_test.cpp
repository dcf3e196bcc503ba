/*
 * Checks the verdict that judgeStability draws from a list of timed loops, and the one word that
 * combinedStabilityWord makes of several verdicts. Tables of cases feed it scores with failures,
 * process censuses, and held paces with check costs. series() lays down ok loops, withFailure()
 * turns one of them into a failed loop, and the tests add their own figures before judging.
 * Indexes into the built lists count from 0, while loop numbers in the verdicts count from 1.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/stability_verdict.h"

namespace tallyforge {
namespace {

// One loop a minute makes ten times the slope per loop the slope per 10 minutes, the unit of the
// expected drifts below.
constexpr double loopSeconds = 60.0;

// `count` ok loops a minute apart, loop i (from 0) scoring score(i).
std::vector<StabilityLoop> series(int count, const std::function<double(int)>& score) {
    std::vector<StabilityLoop> loops;
    for (int i = 0; i < count; ++i) {
        StabilityLoop loop;
        loop.startSeconds = i * loopSeconds;
        loop.score = score(i);
        loops.push_back(loop);
    }
    return loops;
}

// Works on its own copy, so calls can be nested to fail several loops. The index counts from 0 and
// must lie inside the list, as nothing checks it. The message text is fixed, so its "loop 4" does
// not follow the index.
std::vector<StabilityLoop> withFailure(std::vector<StabilityLoop> loops, int index, bool computation) {
    loops[index].failure = computation ? "CPU Multi-Core: computation error on processor 7 in loop 4: the "
                                         "result differs from the known answer"
                                       : "The memory stream could not run: out of memory.";
    loops[index].computationError = computation;
    loops[index].score = 0;
    return loops;
}

// An empty drift means that no line can be fitted, which differs from a drift of 0. failureLoop
// counts from 1 and stays empty when no loop failed.
struct VerdictCase {
    const char* name;
    std::vector<StabilityLoop> loops;
    StabilityWord word;
    int judgedLoops;
    double stabilityPercent;
    std::optional<double> drift;  // % per 10 minutes, to 0.01
    std::optional<int> failureLoop;
};

class StabilityVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(StabilityVerdictTest, JudgesTheSeries) {
    const VerdictCase& c = GetParam();
    const StabilityVerdict verdict = judgeStability(c.loops, {});
    EXPECT_EQ(stabilityWordText(verdict.word), stabilityWordText(c.word));
    EXPECT_EQ(verdict.loops, c.judgedLoops);
    EXPECT_NEAR(verdict.stabilityPercent, c.stabilityPercent, 0.01);
    // Ends the case when only one side has a drift, so the dereference below is not reached with
    // an empty verdict drift.
    ASSERT_EQ(verdict.driftPercentPer10Minutes.has_value(), c.drift.has_value());
    if (c.drift) {
        EXPECT_NEAR(*verdict.driftPercentPer10Minutes, *c.drift, 0.01);
    }
    EXPECT_EQ(verdict.firstFailureLoop, c.failureLoop);
    EXPECT_EQ(verdict.firstFailure.has_value(), c.failureLoop.has_value());
}

// -5 % per 10 minutes over four minutes: 1000, 995 .. 980, a 2 % fall, so the spread passes and
// only the drift tells; the line's mean is 990, so the slope of -50 points per 10 minutes is
// -5.05 % of it.
const double fivePercentFall = -50.0 / 990.0 * 100.0;

// The drift is the slope of a least-squares line over the mean. In "flat" the products of centred
// index and score sum to -2.5 and the squared indexes to 82.5, which gives about -0.03 % per 10
// minutes. In "stepAtLoop7" -900 / 143 gives about -6.5 %, yet the worst loop, 950 of 1000, makes
// 95 %, and the varying score outranks the drift. A failed loop pulls stability to 0 but stays out
// of the line: the 1000s around it still give a drift of 0.
INSTANTIATE_TEST_SUITE_P(
    Series, StabilityVerdictTest,
    ::testing::Values(
        VerdictCase{"flat", series(10, [](int i) { return i % 2 == 0 ? 1000.0 : 999.0; }),
                    StabilityWord::stable, 10, 99.9, -2.5 / 82.5 * 10.0 / 999.5 * 100.0, std::nullopt},
        VerdictCase{"fivePercentDrift", series(5, [](int i) { return 1000.0 - 5.0 * i; }),
                    StabilityWord::slowsDown, 5, 98.0, fivePercentFall, std::nullopt},
        VerdictCase{"risingIsNotSlowing", series(5, [](int i) { return 980.0 + 5.0 * i; }),
                    StabilityWord::stable, 5, 98.0, 50.0 / 990.0 * 100.0, std::nullopt},
        VerdictCase{"stepAtLoop7", series(12, [](int i) { return i < 6 ? 1000.0 : 950.0; }),
                    StabilityWord::scoreVaries, 12, 95.0, -900.0 / 143.0 * 10.0 / 975.0 * 100.0,
                    std::nullopt},
        VerdictCase{"computationErrorEndsTheTest",
                    withFailure(series(10, [](int) { return 1000.0; }), 3, true),
                    StabilityWord::computationError, 4, 0.0, 0.0, 4},
        VerdictCase{"failedLoopScoresNothing", withFailure(series(6, [](int) { return 1000.0; }), 2, false),
                    StabilityWord::scoreVaries, 6, 0.0, 0.0, 3},
        VerdictCase{"oneLoop", series(1, [](int) { return 1234.5; }), StabilityWord::stable, 1, 100.0,
                    std::nullopt, std::nullopt},
        VerdictCase{"noLoop", {}, StabilityWord::scoreVaries, 0, 0.0, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// Loop 2 fails for lack of memory and loop 6 with a wrong result. Both are counted, but loop 6 is
// reported as the first failure, because the failure shown has to be the one that decides the
// word.
TEST(StabilityVerdict, ComputationErrorAfterAnotherFailureNamesTheError) {
    auto loops = withFailure(withFailure(series(8, [](int) { return 1000.0; }), 1, false), 5, true);
    const StabilityVerdict verdict = judgeStability(loops, {});
    EXPECT_EQ(verdict.word, StabilityWord::computationError);
    EXPECT_EQ(verdict.failedLoops, 2);
    EXPECT_EQ(verdict.firstFailureLoop, 6);
    EXPECT_EQ(verdict.firstFailure, loops[5].failure);
}

// The core count is not set here and must come back empty, not as 0, since 0 would claim that
// events were counted and none occurred.
TEST(StabilityVerdict, ConditionsPassThrough) {
    StabilityConditions conditions;
    conditions.peakCPUCelsius = 91.5;
    conditions.packageThrottleEvents = 12;
    const StabilityVerdict verdict = judgeStability(series(3, [](int) { return 10.0; }), conditions);
    EXPECT_EQ(verdict.conditions.peakCPUCelsius, 91.5);
    EXPECT_EQ(verdict.conditions.packageThrottleEvents, 12U);
    EXPECT_FALSE(verdict.conditions.coreThrottleEvents);
}

struct SoakCase {
    const char* name;
    std::vector<ProcessCensus> censuses;  // after each loop
    bool descriptorsGrow;
    bool threadsGrow;
    bool memoryGrows;
};

// Memory is given in MiB. The resident total is set 40 MiB above the anonymous part, so both rise
// by the same amount from loop to loop.
ProcessCensus census(int descriptors, int threads, std::int64_t anonymousMiB) {
    ProcessCensus c;
    c.fileDescriptors = descriptors;
    c.threads = threads;
    c.residentAnonymousBytes = anonymousMiB * 1024 * 1024;
    c.residentBytes = c.residentAnonymousBytes + 40LL * 1024 * 1024;
    return c;
}

class StabilitySoakTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(StabilitySoakTest, FindsWhatGrows) {
    const SoakCase& c = GetParam();
    // The score is held at 500, so only the censuses differ between loops and the word has to stay
    // stable in each case.
    auto loops = series(static_cast<int>(c.censuses.size()), [](int) { return 500.0; });
    for (std::size_t i = 0; i < loops.size(); ++i) loops[i].census = c.censuses[i];
    const StabilityVerdict verdict = judgeStability(loops, {});
    ASSERT_TRUE(verdict.soak);
    EXPECT_EQ(verdict.soak->descriptorsGrow, c.descriptorsGrow);
    EXPECT_EQ(verdict.soak->threadsGrow, c.threadsGrow);
    EXPECT_EQ(verdict.soak->memoryGrows, c.memoryGrows);
    EXPECT_EQ(verdict.soak->steady(), !c.descriptorsGrow && !c.threadsGrow && !c.memoryGrows);
    // A leak is this process's fault, not the machine's: the score's word stands.
    EXPECT_EQ(verdict.word, StabilityWord::stable);
}

// One extra thread in the last loop, 4 to 5, already counts as growth, while 8 descriptors falling
// to 6 do not. Memory has some slack: from the second loop on, 150 to 152 MiB passes and 60 to 120
// MiB is growth.
INSTANTIATE_TEST_SUITE_P(
    Censuses, StabilitySoakTest,
    ::testing::Values(
        SoakCase{"steady",
                 {census(6, 4, 50), census(6, 4, 58), census(6, 4, 60), census(6, 4, 59)},
                 false,
                 false,
                 false},
        SoakCase{"growingDescriptors",
                 {census(6, 4, 50), census(7, 4, 50), census(8, 4, 50), census(9, 4, 50)},
                 true,
                 false,
                 false},
        SoakCase{"descriptorsClosedAreNoGrowth",
                 {census(8, 4, 50), census(6, 4, 50), census(6, 4, 50)},
                 false,
                 false,
                 false},
        SoakCase{
            "growingThreads", {census(6, 4, 50), census(6, 4, 50), census(6, 5, 50)}, false, true, false},
        // The first loop still fills caches: growth counts from the second loop's figure.
        SoakCase{"firstLoopGrowthIsNoLeak",
                 {census(6, 4, 50), census(6, 4, 150), census(6, 4, 152)},
                 false,
                 false,
                 false},
        SoakCase{"growingMemory",
                 {census(6, 4, 50), census(6, 4, 60), census(6, 4, 90), census(6, 4, 120)},
                 false,
                 false,
                 true}),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

// Only loop 1 of 3 has a census, so the soak part stays empty rather than judging growth from part
// of the series.
TEST(StabilityVerdict, NoSoakFiguresWithoutACensusForEveryLoop) {
    auto loops = series(3, [](int) { return 1.0; });
    loops[0].census = census(6, 4, 50);
    EXPECT_FALSE(judgeStability(loops, {}).soak);
}

// An empty list gives stable. Otherwise the worse word wins: slowsDown over stable in the mixed
// list, computationError over scoreVaries in the failing one.
TEST(StabilityVerdict, TheTestTakesItsWorstBenchmarksWord) {
    const auto verdictOf = [](StabilityWord word) {
        StabilityVerdict v;
        v.word = word;
        return v;
    };
    EXPECT_EQ(combinedStabilityWord({}), StabilityWord::stable);
    const std::vector<StabilityVerdict> mixed{verdictOf(StabilityWord::slowsDown),
                                              verdictOf(StabilityWord::stable)};
    EXPECT_EQ(combinedStabilityWord(mixed), StabilityWord::slowsDown);
    const std::vector<StabilityVerdict> failing{verdictOf(StabilityWord::computationError),
                                                verdictOf(StabilityWord::scoreVaries)};
    EXPECT_EQ(combinedStabilityWord(failing), StabilityWord::computationError);
    EXPECT_EQ(stabilityWordText(StabilityWord::computationError), "Unstable: computation error");
    EXPECT_EQ(stabilityWordText(StabilityWord::scoreVaries), "Unstable: the score varies");
    EXPECT_EQ(stabilityWordText(StabilityWord::slowsDown), "Stable, but it slows down");
    EXPECT_EQ(stabilityWordText(StabilityWord::stable), "Stable");
}

// A benchmark the machine cannot run (no OpenCL device) is skipped in every loop: it is not
// judged and leaves the test's word alone, while one skipped loop among scored ones still fails.
TEST(StabilityVerdict, ABenchmarkSkippedInEveryLoopIsNotJudged) {
    // With the skipped flag on all four loops the verdict has 0 judged loops, but it still keeps
    // the reason as its first failure.
    std::vector<StabilityLoop> skipped = series(4, [](int) { return 0.0; });
    for (StabilityLoop& loop : skipped) {
        loop.failure = "OpenCL is unavailable or no compatible device was found.";
        loop.skipped = true;
    }
    const StabilityVerdict none = judgeStability(skipped, {});
    EXPECT_TRUE(none.skipped);
    EXPECT_EQ(none.loops, 0);
    EXPECT_EQ(none.firstFailure, skipped.front().failure);
    const StabilityVerdict flat = judgeStability(series(4, [](int) { return 1000.0; }), {});
    EXPECT_EQ(combinedStabilityWord(std::vector<StabilityVerdict>{flat, none}), StabilityWord::stable);
    // With no other benchmark to judge, the skipped one cannot pass as stable, so the word is
    // scoreVaries, unlike an empty list, which gives stable.
    EXPECT_EQ(combinedStabilityWord(std::vector<StabilityVerdict>{none}), StabilityWord::scoreVaries);

    std::vector<StabilityLoop> once = series(4, [](int) { return 1000.0; });
    once[2].failure = skipped.front().failure;
    once[2].skipped = true;
    once[2].score = 0;
    const StabilityVerdict mixed = judgeStability(once, {});
    EXPECT_FALSE(mixed.skipped);
    EXPECT_EQ(mixed.word, StabilityWord::scoreVaries);
    EXPECT_EQ(mixed.firstFailureLoop, 3);
}

// The worst held pace and the dearest checks, each with its loop; a loop after the computation
// error that ended the test is not judged, so its figures do not count either, and a failed loop's
// checks (a pass cut short) are no loop's share.
struct LoopFigureCase {
    const char* name;
    // Both lists hold one entry per loop and must be equally long: this one sets the number of
    // loops, and the same index reads the other.
    std::vector<std::optional<double>> heldPaces;
    std::vector<std::optional<double>> checkShares;  // percent of a 10 s pass
    std::optional<int> errorLoop;                    // from 1
    std::optional<double> worstHeldPace;
    std::optional<int> worstHeldPaceLoop;
    std::optional<double> highestCheck;
    std::optional<int> highestCheckLoop;
};

class StabilityLoopFigures : public ::testing::TestWithParam<LoopFigureCase> {};

TEST_P(StabilityLoopFigures, TakeTheWorstLoop) {
    const LoopFigureCase& c = GetParam();
    std::vector<StabilityLoop> loops =
        series(static_cast<int>(c.heldPaces.size()), [](int) { return 100.0; });
    for (std::size_t i = 0; i < loops.size(); ++i) {
        loops[i].heldPace = c.heldPaces[i];
        // A share of 2.5 % becomes 0.25 s of checks in a 10 s pass. An empty entry leaves the loop
        // without a check cost, which is not a cost of 0.
        if (c.checkShares[i]) loops[i].checks = LoopCheckCost{*c.checkShares[i] / 10.0, 10.0};
    }
    // The error goes in after the figures, so the failed loop keeps its checks and the verdict
    // itself has to leave them out. The case counts loops from 1, withFailure from 0.
    if (c.errorLoop) loops = withFailure(loops, *c.errorLoop - 1, true);
    const StabilityVerdict verdict = judgeStability(loops, {});
    EXPECT_EQ(verdict.worstHeldPace, c.worstHeldPace);
    EXPECT_EQ(verdict.worstHeldPaceLoop, c.worstHeldPaceLoop);
    ASSERT_EQ(verdict.highestCheckPercent.has_value(), c.highestCheck.has_value());
    if (c.highestCheck) {
        EXPECT_NEAR(*verdict.highestCheckPercent, *c.highestCheck, 1e-9);
    }
    EXPECT_EQ(verdict.highestCheckLoop, c.highestCheckLoop);
}

// Pace and checks are picked independently: in "worstInTheMiddle" the lowest pace, 0.93, comes
// from loop 2 and the highest share, 2.5 %, from loop 3. In "afterTheErrorNotJudged" loop 2 fails,
// so its 0.3 % is left out, and loop 3 comes after the end despite its 0.50 and 9 %, so loop 1
// supplies both figures.
INSTANTIATE_TEST_SUITE_P(
    Series, StabilityLoopFigures,
    ::testing::Values(
        LoopFigureCase{"none",
                       {std::nullopt, std::nullopt},
                       {std::nullopt, std::nullopt},
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt},
        LoopFigureCase{
            "worstInTheMiddle", {0.99, 0.93, 0.97}, {1.0, 0.5, 2.5}, std::nullopt, 0.93, 2, 2.5, 3},
        // Loop 2 has no timeline: the worst of those that have one.
        LoopFigureCase{"aLoopWithoutTimeline",
                       {0.98, std::nullopt, 0.99},
                       {std::nullopt, 0.2, std::nullopt},
                       std::nullopt,
                       0.98,
                       1,
                       0.2,
                       2},
        LoopFigureCase{
            "afterTheErrorNotJudged", {0.99, std::nullopt, 0.50}, {0.1, 0.3, 9.0}, 2, 0.99, 1, 0.1, 1}),
    [](const ::testing::TestParamInfo<LoopFigureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
