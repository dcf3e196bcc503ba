/*
 * Tests the workload that writes a file once in blocks, reads it back once and scores the mean of
 * both rates. The runs use a file of four blocks and a ProbeScript, whose recorded checkpoints
 * show how far each phase got. One test checks the content of the file and the reported lines, one
 * uses a scripted clock to make the rates exact, and the parameterised one requests a stop at
 * different points. A stop before any data is read cancels the run, while one during the read
 * phase still gives a result from the part that was read.
 */
#include "workloads/storage/ssd_sequential.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage_test_support.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::kMiB;
using testing::ProbeEvent;
using testing::ProbeScript;
using testing::TestDirectory;
using C = StorageCheckpoint;

// Four blocks, so that a stop can fall in the middle of a phase with blocks done before it and
// blocks left after it.
constexpr std::int64_t kFile = 4 * kMiB;
constexpr std::int64_t kBlock = kMiB;

SSDSequentialOptions smallRun(const TestDirectory& base, ProbeScript& script) {
    // The values are matched by position with the members of SSDSequentialOptions, so their order
    // must stay the same in both places.
    return {kFile, kBlock, base.path(), script.probe(), {}, {}, {}};
}

TEST(SSDSequentialTest, WritesThePatternReadsItBackAndReportsBothRates) {
    const TestDirectory base;
    ProbeScript script;
    SSDSequentialOptions options = smallRun(base, script);
    std::vector<char> onDisk;
    // The script's own probe is called first to keep the event list complete. The file is copied
    // at the end of the write phase because the scratch directory is removed before the run
    // returns.
    options.probe = [&, record = script.probe()](C checkpoint, std::int64_t count) {
        record(checkpoint, count);
        if (checkpoint == C::writePhaseEnded) {
            onDisk = testing::readFile(testing::onlyScratchDirectory(base.path()) / "sequential-media.bin");
        }
    };

    const BenchmarkOutcome outcome = runSSDSequential({}, options);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_EQ(outcome.primary.label, "Read");
    ASSERT_TRUE(outcome.secondary.has_value());
    EXPECT_EQ(outcome.secondary->label, "Write");
    for (const auto& line : {outcome.primary, *outcome.secondary}) {
        // Real hardware sets the speed here, so either unit may appear and only the sign of the
        // value is checked; the exact numbers are left to the test with the scripted clock.
        EXPECT_TRUE(line.unit == "MB/s" || line.unit == "GB/s") << line.unit;
        EXPECT_GT(std::stod(line.value), 0) << line.value;
    }
    EXPECT_GT(outcome.score, 0);
    EXPECT_GT(outcome.duration, 0);
    EXPECT_EQ(outcome.detail,
              "Sequential file test: 4 MB temporary media file, 1 MB blocks, sustained "
              "read/write throughput.");

    // The counts are bytes done so far in the phase, not blocks, and they start again from zero
    // for the read. Each closing event repeats the last total.
    const std::vector<ProbeEvent> expected = {
        {C::scratchCreated, 0},   {C::wroteUnit, kMiB},          {C::wroteUnit, 2 * kMiB},
        {C::wroteUnit, 3 * kMiB}, {C::wroteUnit, 4 * kMiB},      {C::writePhaseEnded, 4 * kMiB},
        {C::readUnit, kMiB},      {C::readUnit, 2 * kMiB},       {C::readUnit, 3 * kMiB},
        {C::readUnit, 4 * kMiB},  {C::readPhaseEnded, 4 * kMiB},
    };
    EXPECT_EQ(script.events, expected);

    // The same pattern block, written once per block.
    EXPECT_TRUE(testing::repeatsPatternBlock(onDisk, kFile, kBlock, kSequentialPattern));
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// The rates are bytes per timed second over 2^20, and the score their mean times 3.0: with the
// phases stamped at exactly 2.0 s of writing and 0.5 s of reading 4 MiB, the rates are 2 and 8.
TEST(SSDSequentialTest, ScoresTheMeanOfBothRatesInMiBPerSecondTimesThree) {
    const TestDirectory base;
    ProbeScript script;
    // The stamps are the start and end of the write, then the start and end of the read. The 7 s
    // between the two phases belong to neither, so a duration taken from the first stamp to the
    // last would give 9.5 and not 2.5.
    testing::ScriptedClock time{{1'000'000'000, 3'000'000'000, 10'000'000'000, 10'500'000'000}};
    SSDSequentialOptions options = smallRun(base, script);
    options.clock = time.clock();

    const BenchmarkOutcome outcome = runSSDSequential({}, options);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    // One pair of readings per phase. A clock read for each block would ask for more stamps than
    // these four.
    EXPECT_EQ(time.calls, 4u);
    // This comes to 15, and every value on the way is exact in binary, so no tolerance is needed.
    EXPECT_EQ(outcome.score, (2.0 + 8.0) * 0.5 * 3.0);
    EXPECT_EQ(outcome.duration, 2.5);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Read", "8", "MB/s"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Write", "2", "MB/s"}));
}

// A moment at which the stop is requested, with the complete list of events the run must still
// report.
struct CancelCase {
    const char* name;
    bool stopBeforeStart;
    std::optional<ProbeEvent> stopAt;
    std::vector<ProbeEvent> events;
    bool cancelled;  // else an ok outcome from a shortened read
};

class SSDSequentialCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(SSDSequentialCancelTest, StopsAtTheNextCheckAndLeavesNothingBehind) {
    const CancelCase& c = GetParam();
    const TestDirectory base;
    ProbeScript script;
    script.stopAt = c.stopAt;
    if (c.stopBeforeStart) script.source.request_stop();

    const BenchmarkOutcome outcome = runSSDSequential(script.source.get_token(), smallRun(base, script));

    if (c.cancelled) {
        EXPECT_EQ(outcome, BenchmarkOutcome::failed("SSD sequential test was cancelled."));
    } else {
        EXPECT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
        // Even the read cut short after one block must yield a usable rate and not a zero score.
        EXPECT_GT(outcome.score, 0);
    }
    EXPECT_EQ(script.events, c.events);
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// The events of a write phase that ran to its end, shared by the cases that stop after it.
const std::vector<ProbeEvent> kWholeWrite = {{C::scratchCreated, 0},   {C::wroteUnit, kMiB},
                                             {C::wroteUnit, 2 * kMiB}, {C::wroteUnit, 3 * kMiB},
                                             {C::wroteUnit, 4 * kMiB}, {C::writePhaseEnded, 4 * kMiB}};

// Appends the events of a read phase to a copy of kWholeWrite, so each case lists only what
// differs.
std::vector<ProbeEvent> wholeWriteThen(std::vector<ProbeEvent> more) {
    std::vector<ProbeEvent> events = kWholeWrite;
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// A stop at 2 MiB written ends the phase there: its closing event says 2 MiB, no read follows and
// the run is cancelled. A stop at the end of the write also cancels it, since nothing has been
// read. A stop after 1 MiB read closes the read phase at 1 MiB with an ok outcome.
INSTANTIATE_TEST_SUITE_P(
    Points, SSDSequentialCancelTest,
    ::testing::Values(CancelCase{"beforeTheFirstBlock",
                                 true,
                                 std::nullopt,
                                 {{C::scratchCreated, 0}, {C::writePhaseEnded, 0}},
                                 true},
                      CancelCase{"duringTheWritePhase",
                                 false,
                                 ProbeEvent{C::wroteUnit, 2 * kMiB},
                                 {{C::scratchCreated, 0},
                                  {C::wroteUnit, kMiB},
                                  {C::wroteUnit, 2 * kMiB},
                                  {C::writePhaseEnded, 2 * kMiB}},
                                 true},
                      CancelCase{"betweenThePhases", false, ProbeEvent{C::writePhaseEnded, 4 * kMiB},
                                 kWholeWrite, true},
                      CancelCase{"duringTheReadPhase", false, ProbeEvent{C::readUnit, kMiB},
                                 wholeWriteThen({{C::readUnit, kMiB}, {C::readPhaseEnded, kMiB}}), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
