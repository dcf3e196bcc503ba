/*
 * Tests the workload that writes a file in several passes, reads it back in several passes and
 * scores the mean of both rates. A series of passes ends when its timed seconds reach the target,
 * when it hits its limit of three write or four read passes, or when a stop is requested, and the
 * tests bring about each of these ends. A ProbeScript records the reported checkpoints, and a
 * scripted clock makes the rates exact. Other tests mount small volumes to check the reported
 * cache mode and a full disk, or request stops between passes and between the requests of one
 * pass.
 */
#include "workloads/storage/ssd_real_speed.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Longer than any series can take, so the pass limits end it and the number of passes does not
// depend on the speed of the machine.
constexpr double kForever = 1e9;

// The file is two blocks long, so each pass makes two requests; the occurrence numbers in
// BlockStopCase count on that. The values are matched by position with the members of
// SSDRealSpeedOptions.
SSDRealSpeedOptions smallRun(const std::filesystem::path& base, ProbeScript& script,
                             double targetSeconds = kForever) {
    return {2 * kMiB, kMiB, targetSeconds, base, script.probe(), {}, {}, {}, {}};
}

TEST(SSDRealSpeedTest, FastMediaRunThreeWriteAndFourReadPasses) {
    const TestDirectory base;
    ProbeScript script;
    SSDRealSpeedOptions options = smallRun(base.path(), script);
    std::vector<char> onDisk;
    // Wraps the script's probe so that the events are still recorded, and copies the file once the
    // writes are done, because the scratch directory no longer exists when the run returns.
    options.probe = [&, record = script.probe()](C checkpoint, std::int64_t count) {
        record(checkpoint, count);
        if (checkpoint == C::writePhaseEnded) {
            onDisk = testing::readFile(testing::onlyScratchDirectory(base.path()) / "real-disk-speed.bin");
        }
    };

    const BenchmarkOutcome outcome = runSSDRealSpeed({}, options);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_EQ(outcome.primary.label, "Read");
    ASSERT_TRUE(outcome.secondary.has_value());
    EXPECT_EQ(outcome.secondary->label, "Write");
    EXPECT_GT(outcome.score, 0);
    EXPECT_GT(outcome.duration, 0);
    // The expected mode follows the file system that holds the temporary directory, so the test
    // holds on a disk as well as on a memory file system.
    const std::string mode = testing::onDiskFilesystem(base.path()) ? "uncached" : "standard";
    EXPECT_EQ(outcome.detail, "Real disk speed: " + mode +
                                  " POSIX sequential I/O, 2 MB test file, 3x write pass, 4x read pass.");
    // The counts are passes, not bytes. Each series starts again from 1, and its closing event
    // repeats the number of passes completed.
    const std::vector<ProbeEvent> expected = {
        {C::scratchCreated, 0},  {C::wroteUnit, 1},      {C::wroteUnit, 2}, {C::wroteUnit, 3},
        {C::writePhaseEnded, 3}, {C::readUnit, 1},       {C::readUnit, 2},  {C::readUnit, 3},
        {C::readUnit, 4},        {C::readPhaseEnded, 4},
    };
    EXPECT_EQ(script.events, expected);

    EXPECT_TRUE(testing::repeatsPatternBlock(onDisk, 2 * kMiB, kMiB, kRealSpeedPattern));
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

TEST(SSDRealSpeedTest, ALongFirstPassEndsEachSeriesAfterOnePass) {
    const TestDirectory base;
    ProbeScript script;
    // A target of zero is already met when the first pass ends, yet that pass still runs, so each
    // series has one measurement to report.
    const BenchmarkOutcome outcome = runSSDRealSpeed({}, smallRun(base.path(), script, 0.0));
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_TRUE(outcome.detail.ends_with("2 MB test file, 1x write pass, 1x read pass.")) << outcome.detail;
}

// The rates are bytes per timed second over 2^20, and the score their mean times 5.0. Two write
// passes of 1.0 s reach the 2.0 s target (4 MiB, 2 MB/s); four read passes of 0.25 s stay under it
// and stop at the pass limit (8 MiB in 1.0 s, 8 MB/s).
TEST(SSDRealSpeedTest, ScoresTheMeanOfBothRatesInMiBPerSecondTimesFive) {
    const TestDirectory base;
    ProbeScript script;
    constexpr std::uint64_t s = 1'000'000'000;
    // Two readings for each pass, its start and its end, given in nanoseconds. The first write
    // pass runs from 0 to s and the second from s to 2 * s; the first read pass runs from 3 * s to
    // a quarter second later. The gaps between read passes are there to show that time outside a
    // pass is not counted.
    testing::ScriptedClock time{{0, s, s, 2 * s,                              // write passes
                                 3 * s, 3 * s + s / 4, 4 * s, 4 * s + s / 4,  // read passes
                                 5 * s, 5 * s + s / 4, 6 * s, 6 * s + s / 4}};
    SSDRealSpeedOptions options = smallRun(base.path(), script, 2.0);
    options.clock = time.clock();

    const BenchmarkOutcome outcome = runSSDRealSpeed({}, options);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    // Six passes with two readings each. Any other number means that a pass was added or dropped,
    // or that the clock is also read elsewhere, which would shift every later stamp.
    EXPECT_EQ(time.calls, 12u);
    // This comes to 25. Exact comparison works because all the rates and factors here have exact
    // binary values.
    EXPECT_EQ(outcome.score, (2.0 + 8.0) * 0.5 * 5.0);
    // 2.0 s of writing and 1.0 s of reading, although the last stamp is 6.25 s after the first.
    EXPECT_EQ(outcome.duration, 3.0);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Read", "8", "MB/s"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Write", "2", "MB/s"}));
    EXPECT_TRUE(outcome.detail.ends_with("2 MB test file, 2x write pass, 4x read pass.")) << outcome.detail;
}

// Runs the workload on a volume of a known kind, so the expected mode is fixed by the parameter
// and not looked up from the machine's own file system.
class SSDRealSpeedModeTest : public ::testing::TestWithParam<testing::VolumeKind> {};

TEST_P(SSDRealSpeedModeTest, NamesWhetherTheCacheWasBypassed) {
    auto volume = testing::SmallVolume::mount(GetParam(), 32 * kMiB);
    // Mounting may be impossible where the tests run, and that says nothing about the workload, so
    // the test is skipped and not failed.
    if (!volume) GTEST_SKIP() << "cannot mount the volume: " << volume.error();
    ProbeScript script;
    const BenchmarkOutcome outcome = runSSDRealSpeed({}, smallRun(volume->root(), script, 0.0));
    // tmpfs keeps its files in the page cache, so there is no cache to bypass and the run reports
    // standard I/O; ext4 on a loop device must report uncached.
    const std::string mode = GetParam() == testing::VolumeKind::tmpfs ? "standard" : "uncached";
    EXPECT_EQ(outcome.detail, "Real disk speed: " + mode +
                                  " POSIX sequential I/O, 2 MB test file, 1x write pass, 1x read pass.");
}

INSTANTIATE_TEST_SUITE_P(Volumes, SSDRealSpeedModeTest,
                         ::testing::Values(testing::VolumeKind::tmpfs, testing::VolumeKind::ext4Loop),
                         [](const auto& info) {
                             return info.param == testing::VolumeKind::tmpfs ? "tmpfs" : "ext4Loop";
                         });

TEST(SSDRealSpeedTest, SizesTheFileFromTheVolume) {
    // An 8 MiB volume has far less than 24 GiB free, so the file is 1 GiB and cannot fit.
    auto volume = testing::SmallVolume::mount(testing::VolumeKind::tmpfs, 8 * kMiB);
    if (!volume) GTEST_SKIP() << "cannot mount tmpfs: " << volume.error();
    ProbeScript script;
    SSDRealSpeedOptions options = smallRun(volume->root(), script);
    // With no size given, the workload picks one from the free space, in place of the 2 MiB set by
    // smallRun.
    options.fileSize.reset();
    const BenchmarkOutcome outcome = runSSDRealSpeed({}, options);
    // The lack of space shows up as a failed write, and the system's own error text must reach the
    // outcome unchanged.
    EXPECT_EQ(outcome,
              BenchmarkOutcome::failed("SSD real speed test failed: write failed: No space left on device"));
    EXPECT_TRUE(testing::scratchEntries(volume->root()).empty());
}

TEST(SSDRealSpeedTest, ABufferThatCannotBeAllocatedFailsTheTest) {
    const TestDirectory base;
    ProbeScript script;
    SSDRealSpeedOptions options = smallRun(base.path(), script);
    // 2^62 bytes still fits in the signed type as a positive number, but it is more than a process
    // can address, so the allocation fails on any machine.
    options.blockSize = std::int64_t{1} << 62;
    const BenchmarkOutcome outcome = runSSDRealSpeed({}, options);
    EXPECT_EQ(outcome, BenchmarkOutcome::failed(
                           "SSD real speed test failed: Could not allocate aligned disk I/O buffer."));
    // The failure must not leave the scratch directory behind.
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// A moment at which the stop is requested, at the start or at a reported event, with every event
// the run must still report and the kind of outcome it must give.
struct CancelCase {
    const char* name;
    bool stopBeforeStart;
    std::optional<ProbeEvent> stopAt;
    std::vector<ProbeEvent> events;
    std::optional<std::string> passes;  // the ok outcome's pass counts; absent: cancelled
};

class SSDRealSpeedCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(SSDRealSpeedCancelTest, StopsAtTheNextCheckAndLeavesNothingBehind) {
    const CancelCase& c = GetParam();
    const TestDirectory base;
    ProbeScript script;
    script.stopAt = c.stopAt;
    if (c.stopBeforeStart) script.source.request_stop();

    // smallRun's default target never runs out, so a series ends at the stop or at its pass limit.
    const BenchmarkOutcome outcome =
        runSSDRealSpeed(script.source.get_token(), smallRun(base.path(), script));

    // A cancelled run is compared as a whole outcome. For an ok one only the pass counts at the
    // end of the detail are fixed, since the mode before them depends on the file system.
    if (!c.passes) {
        EXPECT_EQ(outcome, BenchmarkOutcome::failed("SSD real speed test was cancelled."));
    } else {
        EXPECT_EQ(outcome.status, OutcomeStatus::ok);
        EXPECT_TRUE(outcome.detail.ends_with(*c.passes)) << outcome.detail;
    }
    EXPECT_EQ(script.events, c.events);
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// What decides the outcome is whether a read pass was completed. A stop after all three write
// passes still cancels the run, as there is no read rate, while a stop after the first read pass
// gives an ok outcome with 1x read. The closing event of the write series is reported even when no
// pass ran, with a count of 0.
INSTANTIATE_TEST_SUITE_P(
    Points, SSDRealSpeedCancelTest,
    ::testing::Values(CancelCase{"beforeTheFirstPass",
                                 true,
                                 std::nullopt,
                                 {{C::scratchCreated, 0}, {C::writePhaseEnded, 0}},
                                 std::nullopt},
                      CancelCase{"duringTheWriteSeries",
                                 false,
                                 ProbeEvent{C::wroteUnit, 1},
                                 {{C::scratchCreated, 0}, {C::wroteUnit, 1}, {C::writePhaseEnded, 1}},
                                 std::nullopt},
                      CancelCase{"betweenTheSeries",
                                 false,
                                 ProbeEvent{C::writePhaseEnded, 3},
                                 {{C::scratchCreated, 0},
                                  {C::wroteUnit, 1},
                                  {C::wroteUnit, 2},
                                  {C::wroteUnit, 3},
                                  {C::writePhaseEnded, 3}},
                                 std::nullopt},
                      CancelCase{"duringTheReadSeries",
                                 false,
                                 ProbeEvent{C::readUnit, 1},
                                 {{C::scratchCreated, 0},
                                  {C::wroteUnit, 1},
                                  {C::wroteUnit, 2},
                                  {C::wroteUnit, 3},
                                  {C::writePhaseEnded, 3},
                                  {C::readUnit, 1},
                                  {C::readPhaseEnded, 1}},
                                 std::string("3x write pass, 1x read pass.")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner

namespace tallyforge::BenchmarkRunner {
namespace {

// A stop inside a pass, between two requests: the stop is seen before the next request, the pass
// cut short counts for nothing, and the scratch directory is gone.
struct BlockStopCase {
    const char* name;
    StorageCheckpoint block;            // wroteBlock or readBlock
    int occurrence;                     // stop after this many requests of that kind (2 per pass here)
    std::optional<std::string> passes;  // the ok outcome's pass counts; absent: cancelled
    int readPassesSeen;                 // readUnit events the series reported
};

class SSDRealSpeedBlockStopTest : public ::testing::TestWithParam<BlockStopCase> {};

TEST_P(SSDRealSpeedBlockStopTest, StopsBeforeTheNextRequest) {
    const BlockStopCase& c = GetParam();
    const testing::TestDirectory base;
    testing::ProbeScript script;
    SSDRealSpeedOptions options = smallRun(base.path(), script);
    int seen = 0;
    // Counts requests of either kind that are reported once the stop has been requested; one is
    // enough to show that the workload went on.
    int requestsAfterStop = 0;
    options.blockProbe = [&](StorageCheckpoint checkpoint, std::int64_t) {
        // This check has to come before the stop is requested below. The other way round, the
        // request that triggers the stop would be counted as one made after it.
        if (script.source.stop_requested()) ++requestsAfterStop;
        // seen goes up only for requests of the kind under test, because the comparison before it
        // cuts the expression short. For a readBlock case the writes therefore do not use up the
        // occurrence count.
        if (checkpoint == c.block && ++seen == c.occurrence) script.source.request_stop();
    };

    const BenchmarkOutcome outcome = runSSDRealSpeed(script.source.get_token(), options);

    EXPECT_EQ(requestsAfterStop, 0);
    if (!c.passes) {
        EXPECT_EQ(outcome, BenchmarkOutcome::failed("SSD real speed test was cancelled."));
    } else {
        EXPECT_EQ(outcome.status, OutcomeStatus::ok);
        EXPECT_TRUE(outcome.detail.ends_with(*c.passes)) << outcome.detail;
    }
    // A readUnit event stands for a completed pass, so a pass that was cut short must not add one.
    const auto readPasses =
        std::count_if(script.events.begin(), script.events.end(),
                      [](const testing::ProbeEvent& e) { return e.checkpoint == C::readUnit; });
    EXPECT_EQ(readPasses, c.readPassesSeen);
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// With two requests per pass, the fifth write is the first request of the third pass, and the run
// is cancelled although two write passes were complete. The third read is the first request of the
// second read pass: the first pass counts, the second is dropped, and the outcome is ok with 1x
// read.
INSTANTIATE_TEST_SUITE_P(
    Points, SSDRealSpeedBlockStopTest,
    ::testing::Values(BlockStopCase{"insideTheFirstWritePass", C::wroteBlock, 1, std::nullopt, 0},
                      BlockStopCase{"insideTheThirdWritePass", C::wroteBlock, 5, std::nullopt, 0},
                      BlockStopCase{"insideTheFirstReadPass", C::readBlock, 1, std::nullopt, 0},
                      BlockStopCase{"insideTheSecondReadPass", C::readBlock, 3,
                                    std::string("3x write pass, 1x read pass."), 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
