/*
 * Checks the stability test from its parts up to a whole run. The first tests feed outcomes and
 * times by hand to a progress record, which decides after each loop whether another starts and
 * later gives the median loop and the verdict. The next group runs the store with stub workloads,
 * mostly on virtual time, and reads the resulting rows, log lines and record. The last tests
 * follow a loop's settings from the production table into the workload: the check of every unit,
 * the loop number, the injected fault and the place for check time. Each store test fills its
 * workloads before it creates the store, then waits for the run to end before it reads results.
 */
#include "run/stability_loop.h"

#include "run/production_workloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "conditions_fixture.h"
#include "model/known_answer.h"
#include "run/run_conditions.h"
#include "run/stability_pass_scope.h"
#include "store_fixture.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace tallyforge {
namespace {

using testing::messages;
using testing::okOutcome;
using testing::StoreTest;
using B = BenchmarkID;

// Goes through mismatchText rather than a literal, so these outcomes carry the same wording that
// isComputationError has to recognise.
BenchmarkOutcome mismatchOutcome(B id, int loop) {
    return BenchmarkOutcome::failed(mismatchText(id, AnswerMismatch::computed("element 3", 7), loop));
}

// --- The plan and its record, without the store --------------------------------------------------

struct DetailCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* name;
    BenchmarkOutcome outcome;
    bool computationError;
};

class ComputationErrorDetail : public ::testing::TestWithParam<DetailCase> {};

// Both conditions matter. A full disk gives a failed outcome without the mismatch wording, and the
// skipped case has "computation error" in its detail without having failed; neither counts.
TEST_P(ComputationErrorDetail, OnlyAKnownAnswerMismatchCounts) {
    EXPECT_EQ(isComputationError(GetParam().outcome), GetParam().computationError)
        << GetParam().outcome.detail;
}

// Covers the mismatch wording with and without a loop number, and for data read back from storage
// as well as for computed results.
INSTANTIATE_TEST_SUITE_P(
    Details, ComputationErrorDetail,
    ::testing::Values(
        DetailCase{"computed", mismatchOutcome(B::cpuInteger, 3), true},
        DetailCase{"computedStandardRun",
                   BenchmarkOutcome::failed(mismatchText(B::memoryStream, AnswerMismatch::computed("x"))),
                   true},
        DetailCase{"readBack",
                   BenchmarkOutcome::failed(mismatchText(B::ssdSequential,
                                                         AnswerMismatch::readBackAt(1 << 30, "x"), 2)),
                   true},
        DetailCase{"diskFull", BenchmarkOutcome::failed("SSD Sequential: No space left on device"), false},
        DetailCase{"skipped", BenchmarkOutcome::skipped("Memory Stream: computation error"), false},
        DetailCase{"ok", okOutcome(100), false}),
    [](const ::testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.name); });

// Out-of-range input is pulled to the nearest limit instead of being refused: 0.2 minutes becomes
// 1 and 500 becomes 240. NaN needs care because it compares false with both limits and would pass
// through a plain clamp; here it must give 1. A plan made for loops leaves the minutes unset, so
// time does not limit it as well.
TEST(StabilityPlan, MinutesAndLoopsAreKeptWithinTheirRanges) {
    EXPECT_EQ(*stabilityPlanForMinutes().minutes, 10);
    EXPECT_EQ(*stabilityPlanForMinutes(0.2).minutes, 1);
    EXPECT_EQ(*stabilityPlanForMinutes(500).minutes, 240);
    EXPECT_EQ(*stabilityPlanForMinutes(std::nan("")).minutes, 1);
    EXPECT_EQ(*stabilityPlanForLoops(0).loops, 1);
    EXPECT_EQ(*stabilityPlanForLoops(25).loops, 25);
    EXPECT_FALSE(stabilityPlanForLoops(3).minutes);
}

struct LengthCase {
    const char* name;
    StabilityPlan plan;
    // Made-up length of a loop; the test adds it to its own clock, so nothing really waits.
    double secondsPerLoop;
    int loops;
};

class StabilityLength : public ::testing::TestWithParam<LengthCase> {};

// A loop starts while time is left; the one under way always finishes.
TEST_P(StabilityLength, LoopsFollowThePlan) {
    // StabilityProgress is given the time with each call, so the test can play the store's part:
    // report each benchmark's pass, move the clock on, then ask whether another loop starts.
    const LengthCase& c = GetParam();
    StabilityProgress progress(c.plan, {B::cpuInteger, B::memoryStream});
    int loops = 0;
    double now = 0;
    bool another = true;
    // The cap of 1000 turns a plan that never ends into a failed expectation instead of a hanging
    // test.
    while (another && loops < 1000) {
        // passReturned answers true only when the test must end at once, which an ok outcome never
        // causes.
        for (B id : progress.ids()) EXPECT_FALSE(progress.passReturned(id, now, okOutcome(100)));
        now += c.secondsPerLoop;
        ++loops;
        another = progress.loopFinished(now);
        EXPECT_EQ(progress.completedLoops(), loops);
    }
    EXPECT_EQ(loops, c.loops);
    EXPECT_EQ(progress.record(B::memoryStream)->loops.size(), static_cast<std::size_t>(c.loops));
}

// Loops of 25 s end at 25, 50 and 75 s; at 50 s time is left, so a third starts and overruns the
// minute. Loops of 20 s also give three, because the third ends at exactly 60 s and no time left
// means no fourth. A 90 s loop still runs once. An empty plan falls back to ten minutes, which is
// ten loops of 60 s.
INSTANTIATE_TEST_SUITE_P(
    Plans, StabilityLength,
    ::testing::Values(LengthCase{"threeLoops", StabilityPlan{std::nullopt, 3, nullptr}, 50, 3},
                      LengthCase{"oneLoop", StabilityPlan{std::nullopt, 1, nullptr}, 5, 1},
                      LengthCase{"oneMinuteOf25s", StabilityPlan{1.0, std::nullopt, nullptr}, 25, 3},
                      LengthCase{"oneMinuteOf20s", StabilityPlan{1.0, std::nullopt, nullptr}, 20, 3},
                      LengthCase{"loopLongerThanTheTest", StabilityPlan{1.0, std::nullopt, nullptr}, 90, 1},
                      LengthCase{"neitherIsTenMinutes", StabilityPlan{}, 60, 10}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(StabilityProgress, TheMedianLoopIsTheResultAndAComputationErrorWinsOverIt) {
    StabilityProgress progress(StabilityPlan{std::nullopt, 5, nullptr}, {B::cpuInteger});
    // The fifth score, 250, never reaches the record, since loop 5 reports a full disk instead.
    const double scores[] = {103, 99, 101, 100, 250};
    for (int i = 0; i < 5; ++i) {
        const BenchmarkOutcome outcome =
            i == 4 ? BenchmarkOutcome::failed("disk full") : okOutcome(scores[i], std::to_string(i));
        progress.passReturned(B::cpuInteger, i * 10.0, outcome);
        progress.loopFinished(i * 10.0 + 10);
    }
    // Ok scores 99, 100, 101, 103: index 2 is 101, loop 3; the failed loop is no candidate.
    EXPECT_EQ(progress.medianLoop(B::cpuInteger), 3);
    EXPECT_EQ(progress.medianOutcome(B::cpuInteger)->score, 101);
    // An ordinary failure is recorded but neither marks the test as a computation error nor ends
    // it early.
    EXPECT_FALSE(progress.computationError());

    StabilityProgress wrong(StabilityPlan{std::nullopt, 5, nullptr}, {B::cpuInteger});
    EXPECT_FALSE(wrong.passReturned(B::cpuInteger, 0, okOutcome(100)));
    EXPECT_TRUE(wrong.loopFinished(10));
    EXPECT_TRUE(wrong.passReturned(B::cpuInteger, 10, mismatchOutcome(B::cpuInteger, 2)));
    // Three of the five planned loops remain, yet the answer is false: a computation error
    // overrides the plan.
    EXPECT_FALSE(wrong.loopFinished(20));
    // The failing loop stands in for the median even though loop 1 has an ok score, so a wrong
    // result cannot be hidden behind a good one.
    EXPECT_EQ(wrong.medianLoop(B::cpuInteger), 2);
    EXPECT_EQ(wrong.medianOutcome(B::cpuInteger)->status, OutcomeStatus::failed);
    const StabilityVerdict verdict = wrong.verdict(B::cpuInteger, {});
    EXPECT_EQ(verdict.word, StabilityWord::computationError);
    EXPECT_EQ(verdict.firstFailureLoop, 2);
    // With no pass returned there is no median outcome, rather than a zero or default one.
    EXPECT_FALSE(StabilityProgress({}, {B::cpuInteger}).medianOutcome(B::cpuInteger));
}

// --- The store on virtual time --------------------------------------------------------------------

// A workload that blocks each pass until the test lets one through, so virtual time can move while
// a pass is in flight.
class Turnstile {
public:
    // The returned workload keeps a pointer to this object, so the Turnstile must outlive the
    // passes. Scores are handed out in order of entry and start again from the first when they run
    // out; the list must not be empty, because its size is the divisor.
    Workload workload(std::vector<double> scores) {
        return [this, scores = std::move(scores)](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            const int number = entered_++;
            changed_.notify_all();
            // Wakes on a permit or on a stop request. After a stop there may be no permit, so the
            // count is checked again before it is lowered and cannot go negative.
            changed_.wait(lock, stop, [&] { return permits_ > 0; });
            if (permits_ > 0) --permits_;
            return okOutcome(scores[static_cast<std::size_t>(number) % scores.size()]);
        };
    }
    // A permit is counted, not just signalled, so one given before the pass reaches its wait is
    // not lost.
    void release() {
        std::lock_guard lock(mutex_);
        ++permits_;
        changed_.notify_all();
    }
    // Counts passes that have begun, including one still blocked, so a test can tell that a pass
    // is in flight before it moves the clock.
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any changed_;
    int permits_ = 0;
    int entered_ = 0;
};

class StabilityStoreTest : public StoreTest {
protected:
    // A census whose descriptor count is the number of censuses taken, so each loop's is its own.
    StabilityPlan countedPlan(std::optional<double> minutes, std::optional<int> loops) {
        return StabilityPlan{minutes, loops, [this] {
                                 ProcessCensus census;
                                 census.fileDescriptors = ++censuses;
                                 census.threads = 4;
                                 return census;
                             }};
    }
    // The store keeps only its newest log lines; a test of many loops reads every one.
    BenchmarkStore& start() {
        BenchmarkStore& s = makeStore();
        // Takes the newest line at each log change, so the copy is complete as long as the store
        // notifies once per line.
        s.addObserver([this](StoreChange change) {
            if (change == StoreChange::log) logged.push_back(messages(*store).back());
        });
        return s;
    }
    // Matches whole lines, so "Stability Test: loop 1" would not also count loop 10.
    int countLines(const std::string& text) {
        return static_cast<int>(std::count(logged.begin(), logged.end(), text));
    }
    std::vector<std::string> logged;
    // Atomic because the workloads that add to it run on a pass's thread while the test body reads
    // it.
    std::atomic<int> integerPasses{0};
    int censuses = 0;
};

TEST_F(StabilityStoreTest, EachLoopRunsEveryBenchmarkOnceAndTheRowsHoldTheMedianLoop) {
    const std::vector<double> scores{100, 104, 96, 102};
    // The score list has exactly one entry for each of the four loops, so the pass number serves
    // directly as the index.
    workloads.set(B::cpuInteger, [&](std::stop_token) {
        return okOutcome(scores[static_cast<std::size_t>(integerPasses++)]);
    });
    BenchmarkStore& s = start();
    s.setAccuracyMode(true);  // not for a stability test
    s.runStability({B::cpuInteger, B::memoryStream}, countedPlan(std::nullopt, 4));
    waitForRunEnd();

    // One pass per loop shows that accuracy mode, switched on above, added none.
    EXPECT_EQ(integerPasses, 4);
    ASSERT_TRUE(s.stability());
    const StabilityProgress& progress = *s.stability();
    EXPECT_EQ(progress.completedLoops(), 4);
    const StabilityRecord& integer = *progress.record(B::cpuInteger);
    ASSERT_EQ(integer.loops.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(integer.loops[i].score, scores[i]);
        ASSERT_TRUE(integer.loops[i].census);
        EXPECT_EQ(integer.loops[i].census->fileDescriptors, static_cast<int>(i) + 1);  // after its own loop
    }
    // Four loops of two benchmarks give four censuses, not eight: one is taken per loop.
    EXPECT_EQ(censuses, 4);
    // Sorted 96, 100, 102, 104: index 2 is 102.
    EXPECT_EQ(s.rows().at(B::cpuInteger).outcome->score, 102);
    EXPECT_EQ(s.rows().at(B::memoryStream).outcome->score, 100);
    ASSERT_TRUE(s.runSummary());
    EXPECT_EQ(s.runSummary()->title, "Stability Test");
    EXPECT_EQ(countLines("Running CPU Single-Core, Memory Stream (Stability Test)"), 1)
        << ::testing::PrintToString(logged);
    EXPECT_EQ(countLines("Stability Test: loop 4"), 1);
    EXPECT_EQ(countLines("Stability Test: loop 5"), 0);
    // The lowest score is about 92.3 % of the highest, under the 97 % limit; Memory Stream scores
    // the same in each loop and stays stable.
    EXPECT_EQ(progress.verdict(B::cpuInteger, {}).word, StabilityWord::scoreVaries);  // 96 / 104 < 97 %
    EXPECT_EQ(progress.verdict(B::memoryStream, {}).word, StabilityWord::stable);
}

// The recorder keeps each benchmark's latest pass only; the test's throttle events are every
// loop's of every benchmark, a failed pass's too. A machine that counts none has none (absent).
TEST_F(StabilityStoreTest, ThrottleEventsAreSummedOverEveryLoopOfEveryBenchmark) {
    const testing::FixtureCopy tree("laptop");
    int core0 = 3;  // the fixture's counts
    int core1 = 4;
    // The counter is raised inside the pass, so the rise of 2 falls between the recorder's
    // readings for that pass.
    workloads.set(B::cpuInteger, [&](std::stop_token) {
        core0 += 2;
        tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count",
                   std::to_string(core0) + "\n");
        return okOutcome(100);
    });
    workloads.set(B::memoryStream, [&](std::stop_token) {
        core1 += 1;
        tree.write("sys/devices/system/cpu/cpu1/thermal_throttle/core_throttle_count",
                   std::to_string(core1) + "\n");
        // integerPasses counts Memory Stream's passes here. The old value is 1 in the second pass,
        // so loop 2 fails, and its throttle event must still be counted.
        return integerPasses++ == 1 ? BenchmarkOutcome::failed("disk full") : okOutcome(50);
    });
    BenchmarkStore& s = start();
    s.setConditionsRecorder(std::make_unique<RunConditionsRecorder>(tree.probe(), "/tmp"));
    s.runStability({B::cpuInteger, B::memoryStream}, countedPlan(std::nullopt, 3));
    waitForRunEnd();

    const StabilityProgress& progress = *s.stability();
    ASSERT_EQ(progress.completedLoops(), 3);
    // Each loop's entry holds only its own pass's rise of 2, not the running total and not the
    // event from Memory Stream's pass.
    for (const StabilityLoop& loop : progress.record(B::cpuInteger)->loops)
        EXPECT_EQ(loop.coreThrottleEvents, std::optional<std::uint64_t>(2));
    const StabilityConditions conditions = progress.conditions(71.5, std::nullopt);
    // Three loops with 2 events on core 0 and 1 on core 1 make 3 x (2 + 1) = 9. The starting
    // counts of 3 and 4 do not enter into it.
    EXPECT_EQ(conditions.coreThrottleEvents, std::optional<std::uint64_t>(9));
    // Zero, not absent: the fixture has package counters, they just never move.
    EXPECT_EQ(conditions.packageThrottleEvents, std::optional<std::uint64_t>(0));
    EXPECT_EQ(conditions.peakCPUCelsius, 71.5);
    EXPECT_EQ(progress.verdict(B::cpuInteger, conditions).conditions.coreThrottleEvents,
              std::optional<std::uint64_t>(9));

    // Fed by hand without conditions, so the events must stay absent; a zero would say that
    // counters were read and showed no throttling.
    StabilityProgress uncounted(StabilityPlan{std::nullopt, 1, nullptr}, {B::cpuInteger});
    uncounted.passReturned(B::cpuInteger, 0, okOutcome(100));
    EXPECT_FALSE(uncounted.conditions(std::nullopt, std::nullopt).coreThrottleEvents);
    EXPECT_FALSE(uncounted.conditions(std::nullopt, std::nullopt).packageThrottleEvents);
}

TEST_F(StabilityStoreTest, ADurationStartsLoopsWhileTimeIsLeftAndStampsEachPass) {
    Turnstile turnstile;
    workloads.set(B::cpuInteger, turnstile.workload({100}));
    workloads.set(B::memoryStream, turnstile.workload({200}));
    BenchmarkStore& s = start();
    s.runStability({B::cpuInteger, B::memoryStream}, countedPlan(1.0, std::nullopt));
    // Every pass takes 15 s of virtual time, so the loops end at 30 s and 60 s; a third would
    // start with no time left.
    for (int pass = 1; pass <= 20; ++pass) {
        // Waits until the next pass is held at the turnstile or the run is over. The clock must
        // not move before that, or the 15 s would fall outside the pass. The limit of 20 only
        // bounds the loop; four passes are expected.
        ASSERT_TRUE(loop.runUntil([&] { return turnstile.entered() >= pass || !s.isRunActive(); }));
        if (!s.isRunActive()) break;
        // Time moves before the permit is given, so the pass is still in flight while its 15 s go
        // by.
        loop.advanceSeconds(15);
        turnstile.release();
    }
    waitForRunEnd();
    const StabilityRecord& stream = *s.stability()->record(B::memoryStream);
    ASSERT_EQ(stream.loops.size(), 2u);
    // Passes start at 0, 15, 30 and 45 s from the start of the test, so Memory Stream, second in
    // each loop, gets 15 and 45.
    EXPECT_NEAR(stream.loops[0].startSeconds, 15, 1e-6);
    EXPECT_NEAR(stream.loops[1].startSeconds, 45, 1e-6);
    EXPECT_NEAR(s.stability()->record(B::cpuInteger)->loops[1].startSeconds, 30, 1e-6);
    EXPECT_EQ(turnstile.entered(), 4);
}

TEST_F(StabilityStoreTest, TheFirstComputationErrorEndsTheTestAtOnce) {
    // The real Memory Stream, short, with one bit flipped in its second loop.
    std::atomic<int> streamPasses{0};
    workloads.set(B::memoryStream, [&](std::stop_token stop) {
        // Each loop makes one pass of this benchmark, so the second pass is loop 2.
        const bool flip = ++streamPasses == 2;
        return BenchmarkRunner::detail::runMemoryStreamWith(std::move(stop), 0.0, 50'000,
                                                            [flip](std::span<float> written) {
                                                                if (!flip) return;
                                                                std::uint32_t bits = 0;
                                                                // The bits are copied out and back because reading a
                                                                // float through an integer pointer would break the
                                                                // aliasing rules. Bit 30 is the top exponent bit of
                                                                // a 32-bit float, so the flip changes the value far
                                                                // beyond rounding.
                                                                std::memcpy(&bits, &written[0], sizeof bits);
                                                                bits ^= 1U << 30;
                                                                std::memcpy(&written[0], &bits, sizeof bits);
                                                            });
    });
    workloads.set(B::cpuInteger, [&](std::stop_token) {
        ++integerPasses;
        return okOutcome(100);
    });
    BenchmarkStore& s = start();
    s.runStability({B::memoryStream, B::cpuInteger}, countedPlan(std::nullopt, 10));
    waitForRunEnd();

    EXPECT_EQ(streamPasses, 2);
    // Memory Stream comes first in the list, so the failure in loop 2 ends the test before the
    // integer benchmark gets its second pass.
    EXPECT_EQ(integerPasses, 1);  // loop 2 ended before it
    const StabilityProgress& progress = *s.stability();
    EXPECT_TRUE(progress.computationError());
    const StabilityVerdict verdict = progress.verdict(B::memoryStream, {});
    EXPECT_EQ(stabilityWordText(verdict.word), "Unstable: computation error");
    EXPECT_EQ(verdict.firstFailureLoop, 2);
    // The text names no loop because this workload was never told its number; firstFailureLoop
    // supplies it from the record.
    EXPECT_EQ(*verdict.firstFailure,
              "Memory Stream: computation error: the result differs from the known answer");
    EXPECT_TRUE(verdict.soak);  // the failed loop's census was still taken
    EXPECT_EQ(s.rows().at(B::memoryStream).state, TestRunState::failed);
    EXPECT_EQ(countLines("Memory Stream: Unstable: computation error"), 1);
    EXPECT_EQ(countLines("Stability Test: loop 3"), 0);
    // Ending on a computation error still counts as a completed run with a summary, unlike a test
    // the user stops.
    ASSERT_TRUE(s.runSummary());
}

TEST_F(StabilityStoreTest, StopEndsTheTestAndKeepsTheLoopsThatRan) {
    testing::Gate gate;
    workloads.set(B::memoryStream, gate.workload(okOutcome(50)));
    BenchmarkStore& s = start();
    s.runStability({B::cpuInteger, B::memoryStream}, countedPlan(std::nullopt, 100));
    // Once the gate is entered, the integer pass of loop 1 has returned and Memory Stream's is
    // blocked, so the stop lands in the middle of a loop.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    s.stop();
    waitForRunEnd();
    EXPECT_TRUE(gate.sawStop());
    EXPECT_FALSE(s.runSummary());  // a stopped test is not a completed run
    ASSERT_TRUE(s.stability());
    EXPECT_EQ(s.stability()->record(B::cpuInteger)->loops.size(), 1u);
    EXPECT_TRUE(s.stability()->record(B::memoryStream)->loops.empty());  // its pass was dropped

    // The next run starts afresh.
    s.runBenchmarks({B::cpuInteger});
    waitForRunEnd();
    // An ordinary run clears the old record, so earlier stability results are not shown beside its
    // rows.
    EXPECT_FALSE(s.stability());
}

}  // namespace
}  // namespace tallyforge

namespace tallyforge {
namespace {

// A loop's pass checks every unit and names its loop; the same table's plain pass checks only
// after its timed span. Told by the checks the production rows hand their workloads.
TEST(StabilityLoopWorkloadTest, ALoopsPassChecksEveryUnitAndNamesTheLoop) {
    // Holds, for each call, whether every unit is checked and which loop is named. The fakes below
    // do no work and only note what they were handed.
    std::vector<std::pair<bool, std::optional<int>>> seen;
    ProductionOptions options{.targetSeconds = 0.01};
    options.calls.cpuWorkloadProfile = [&seen](std::stop_token, int, BenchmarkID, const std::string&,
                                               std::optional<double>, const WorkCheck& check) {
        seen.emplace_back(check.verifyEveryUnit, check.loop);
        return BenchmarkOutcome{};
    };
    options.calls.openCL = [&seen](std::stop_token, std::int32_t, std::int32_t, double,
                                   const WorkCheck& check) {
        seen.emplace_back(check.verifyEveryUnit, check.loop);
        return BenchmarkOutcome{};
    };
    // A fixed processor count keeps the table from depending on the machine that runs the test.
    options.calls.activeProcessors = [] { return 4; };
    const WorkloadTable table = productionWorkloads(options);
    for (BenchmarkID id : {BenchmarkID::cpuInteger, BenchmarkID::cpuFloating, BenchmarkID::openCLCompute}) {
        seen.clear();
        // The plain pass runs before and after the loop's pass; the second one shows that the
        // loop's settings do not stay behind in the shared table. The empty stop token can never
        // request a stop.
        table[id]({});
        stabilityLoopWorkload(table, id, 3)({});
        table[id]({});
        const std::vector<std::pair<bool, std::optional<int>>> expected{
            {false, std::nullopt}, {true, 3}, {false, std::nullopt}};
        EXPECT_EQ(seen, expected) << rawValue(id);
    }
}

}  // namespace
}  // namespace tallyforge

namespace tallyforge {
namespace {

// The runner's fault seam reaches only the benchmark and the loop it names, and every loop's pass
// hands its workload somewhere to put the checks' time.
TEST(StabilityLoopWorkloadTest, TheInjectedFaultHitsOnlyItsBenchmarkInItsLoop) {
    // One call as the fake workload saw it. faultUnit is absent when nothing is to be spoiled, and
    // costs tells whether there was a place to put the checks' time.
    struct Seen {
        BenchmarkID id;
        std::optional<std::int64_t> faultUnit;
        bool costs;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    ProductionOptions options{.targetSeconds = 0.01};
    options.fault = InjectedFault{BenchmarkID::cpuFloating, 2};
    options.calls.cpuWorkloadProfile = [&seen](std::stop_token, int, BenchmarkID id, const std::string&,
                                               std::optional<double>, const WorkCheck& check) {
        seen.push_back({id, check.faultUnit, check.cost != nullptr});
        return BenchmarkOutcome{};
    };
    options.calls.activeProcessors = [] { return 4; };
    const WorkloadTable table = productionWorkloads(options);
    table[BenchmarkID::cpuFloating]({});  // a standard pass: no loop, no fault, nothing timed
    // Loops 1 to 3 with two benchmarks each add six calls to the standard one. Only the fifth of
    // the seven, floating point in loop 2, may carry a fault, and its unit is 0. The sink argument
    // is null, yet each loop pass must still be given a cost object.
    for (int loop = 1; loop <= 3; ++loop) {
        for (BenchmarkID id : {BenchmarkID::cpuInteger, BenchmarkID::cpuFloating})
            stabilityLoopWorkload(table, id, loop, nullptr)({});
    }
    const std::vector<Seen> expected{{BenchmarkID::cpuFloating, std::nullopt, false},
                                     {BenchmarkID::cpuInteger, std::nullopt, true},
                                     {BenchmarkID::cpuFloating, std::nullopt, true},
                                     {BenchmarkID::cpuInteger, std::nullopt, true},
                                     {BenchmarkID::cpuFloating, 0, true},
                                     {BenchmarkID::cpuInteger, std::nullopt, true},
                                     {BenchmarkID::cpuFloating, std::nullopt, true}};
    EXPECT_EQ(seen, expected);
}

// The sink holds what the pass's checks took beside its wall time, or nothing when the workload
// measured none (a zero would claim the checks were free).
TEST(StabilityLoopWorkloadTest, TheSinkHoldsTheChecksTimeOrNothing) {
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger, [](std::stop_token) {
        // The cost object can be reached only while a loop's pass runs, so these stubs work
        // through stabilityLoopWorkload and not as plain passes.
        currentStabilityCheckCost()->addAlone(std::chrono::milliseconds(1500));
        currentStabilityCheckCost()->addByMember(2, std::chrono::milliseconds(500));
        return BenchmarkOutcome{};
    });
    table.set(BenchmarkID::memoryStream, [](std::stop_token) { return BenchmarkOutcome{}; });
    // The shared pointer lets the workload and the caller hold the same sink; the optional inside
    // it stays empty when no check time was measured.
    const auto timed = std::make_shared<std::optional<LoopCheckCost>>();
    stabilityLoopWorkload(table, BenchmarkID::cpuInteger, 1, timed)({});
    ASSERT_TRUE(timed->has_value());
    // 1.5 s and 0.5 s add up to 2.0 s; the first argument of addByMember does not multiply its
    // time. These are stated times, not waits, so the measured pass time can be far shorter and is
    // only required to be above zero.
    EXPECT_DOUBLE_EQ((*timed)->checkSeconds, 2.0);
    EXPECT_GT((*timed)->passSeconds, 0.0);
    const auto untimed = std::make_shared<std::optional<LoopCheckCost>>();
    stabilityLoopWorkload(table, BenchmarkID::memoryStream, 1, untimed)({});
    EXPECT_FALSE(untimed->has_value());
    EXPECT_EQ(currentStabilityCheckCost(), nullptr);  // the scope is gone with the pass
}

}  // namespace
}  // namespace tallyforge

namespace tallyforge::testing {
namespace {

// The real Memory Stream, short, through the store with a conditions recorder: the loops that
// ran carry their held pace and their checks' share; the seam's fault in loop 3 ends the test
// there, named with its loop, and that failed loop has no held pace.
TEST_F(StoreTest, StabilityLoopsCarryHeldPaceAndCheckCostUntilTheInjectedFault) {
    ProductionOptions options{.targetSeconds = 0.5};
    options.fault = InjectedFault{BenchmarkID::memoryStream, 3};
    workloads = productionWorkloads(options);
    auto& s = makeStore();
    auto recorder = std::make_unique<RunConditionsRecorder>(ConditionsProbe("/"), "/tmp");
    // The timing is set before the move below, which leaves the local pointer empty.
    recorder->setTimelineTiming([] { return realTimelineTiming(std::chrono::milliseconds(50)); });
    s.setConditionsRecorder(std::move(recorder));
    s.runStability({BenchmarkID::memoryStream}, StabilityPlan{std::nullopt, 5, nullptr});
    waitForRunEnd();

    const StabilityRecord& stream = *s.stability()->record(BenchmarkID::memoryStream);
    // Five loops were planned; the fault in the third ends the test, and the failed loop keeps its
    // place in the record.
    ASSERT_EQ(stream.loops.size(), 3U);
    for (int i = 0; i < 2; ++i) {
        const StabilityLoop& loop = stream.loops[static_cast<std::size_t>(i)];
        // The message is evaluated only when the expectation fails, which is when failure holds a
        // value, so the dereference is valid.
        EXPECT_FALSE(loop.failure) << *loop.failure;
        ASSERT_TRUE(loop.heldPace) << "loop " << i + 1;
        EXPECT_GT(*loop.heldPace, 0.0);
        ASSERT_TRUE(loop.checks) << "loop " << i + 1;
        EXPECT_GT(loop.checks->sharePercent(), 0.0);
        EXPECT_LT(loop.checks->sharePercent(), 100.0);
        // The target of 0.5 s is a lower bound, because the pass time covers the whole pass.
        EXPECT_GE(loop.checks->passSeconds, 0.5);
    }
    const StabilityLoop& wrong = stream.loops[2];
    // Unlike the bit-flip test above, this pass comes from the production table and is told its
    // loop, so the text includes the number.
    EXPECT_EQ(wrong.failure,
              "Memory Stream: computation error in loop 3: the result differs from the known answer");
    EXPECT_TRUE(wrong.computationError);
    EXPECT_FALSE(wrong.heldPace);
    const StabilityVerdict verdict = s.stability()->verdict(BenchmarkID::memoryStream, {});
    EXPECT_EQ(verdict.word, StabilityWord::computationError);
    EXPECT_EQ(verdict.firstFailureLoop, 3);
    // The verdict still has a worst pace and a highest check share, drawn from the loops that have
    // them, although loop 3 has no held pace.
    EXPECT_TRUE(verdict.worstHeldPace);
    EXPECT_TRUE(verdict.highestCheckPercent);
}

}  // namespace
}  // namespace tallyforge::testing
