/*
 * Tests the random 4 KiB workload and the generator that picks its offsets. The runs use a small
 * file in a temporary directory and a ProbeScript, which records the checkpoints the workload
 * reports and can request a stop at a chosen one. Comparing the recorded events with an expected
 * list shows how many reads and writes took place and in what order. A target time of zero gives a
 * run of one cycle, while a huge one leaves the stop request as the way to end it.
 */
#include "workloads/storage/ssd_random.h"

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

constexpr std::int64_t kFile = 4 * kMiB;

SSDRandomOptions smallRun(const std::filesystem::path& base, ProbeScript& script,
                          double targetSeconds = 0.0) {
    // The values are matched by position, so a change to the order of the members of
    // SSDRandomOptions has to be repeated here.
    return {kFile, kMiB, targetSeconds, base, script.probe(), {}, {}};
}

TEST(RandomOffsetsTest, AdvancesBeforeEveryAccessAndStaysInsideTheFile) {
    // Offsets computed outside this code base from the generator's definition; the seed's own
    // offset (484372480) is never produced first.
    RandomOffsets offsets(512 * kMiB);
    EXPECT_EQ(offsets.next(), 341123072u);
    EXPECT_EQ(offsets.next(), 99323904u);
    EXPECT_EQ(offsets.next(), 250429440u);

    // A 4 MiB file has 1024 blocks, so 10000 draws go far beyond one visit per block. The largest
    // offset allowed is 4190208, which leaves room for one whole 4 KiB access before the end.
    RandomOffsets small(kFile);
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t offset = small.next();
        ASSERT_EQ(offset % 4096, 0u);
        ASSERT_LT(offset, static_cast<std::uint64_t>(kFile));
    }
}

TEST(SSDRandomTest, PrefillsTheFileAndReportsIOPS) {
    const TestDirectory base;
    ProbeScript script;
    SSDRandomOptions options = smallRun(base.path(), script);
    std::vector<char> prefilled;
    // Replaces the probe set by smallRun but still calls the script's own, or no events would be
    // recorded. The file is copied at the end of the first read phase, when the prefill is
    // complete and no random write has touched it; the empty check keeps a later cycle from
    // replacing that copy. It has to happen during the run, since the scratch directory is gone
    // afterwards.
    options.probe = [&, record = script.probe()](C checkpoint, std::int64_t count) {
        record(checkpoint, count);
        if (checkpoint == C::readPhaseEnded && prefilled.empty()) {
            prefilled = testing::readFile(testing::onlyScratchDirectory(base.path()) / "random.bin");
        }
    };

    const BenchmarkOutcome outcome = runSSDRandom({}, options);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_EQ(outcome.primary.label, "Read");
    EXPECT_EQ(outcome.primary.unit, "IOPS");
    ASSERT_TRUE(outcome.secondary.has_value());
    EXPECT_EQ(outcome.secondary->label, "Write");
    EXPECT_EQ(outcome.secondary->unit, "IOPS");
    for (const auto& line : {outcome.primary, *outcome.secondary}) {
        EXPECT_EQ(line.value.find('.'), std::string::npos) << line.value;
        EXPECT_GT(std::stoll(line.value), 0);
    }
    // The score is recomputed from the printed rates, which are whole numbers. Being off by up to
    // 1 IOPS in each shifts the result by at most 2 * 0.0625 = 0.125, well inside the tolerance.
    EXPECT_NEAR(outcome.score,
                (std::stod(outcome.primary.value) + std::stod(outcome.secondary->value)) * 0.0625, 1);
    EXPECT_GT(outcome.duration, 0);
    EXPECT_EQ(outcome.detail, "Sustained random 4K access inside a 4 MB temporary file.");
    const std::vector<ProbeEvent> oneCycle = {
        {C::scratchCreated, 0}, {C::readPhaseEnded, 4096}, {C::writePhaseEnded, 2048}};
    EXPECT_EQ(script.events, oneCycle);

    // The prefill repeats one pattern block; its first 4 KiB are the random write block.
    EXPECT_TRUE(testing::repeatsPatternBlock(prefilled, kFile, kMiB, kSequentialPattern));
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// A moment at which the stop is requested, either before the run or at the event in stopAt, with
// the complete list of events the run must still report.
struct CancelCase {
    const char* name;
    bool stopBeforeStart;
    std::optional<ProbeEvent> stopAt;
    std::vector<ProbeEvent> events;
    bool cancelled = false;  // the failed outcome of a stop in the prefill, else ok
};

class SSDRandomCancelTest : public ::testing::TestWithParam<CancelCase> {};

// Once the timed cycles have begun, cancellation is no failure: the cycle under way completes and
// the outcome is ok. A stop during the untimed prefill ends the test at once.
TEST_P(SSDRandomCancelTest, CompletesTheCycleUnderWayOrStopsThePrefill) {
    const CancelCase& c = GetParam();
    const TestDirectory base;
    ProbeScript script;
    script.stopAt = c.stopAt;
    if (c.stopBeforeStart) script.source.request_stop();

    // The target of 1e9 seconds is never reached, so the run returns only because the stop was
    // seen.
    const BenchmarkOutcome outcome =
        runSSDRandom(script.source.get_token(), smallRun(base.path(), script, 1e9));

    if (c.cancelled) {
        EXPECT_EQ(outcome, BenchmarkOutcome::failed("Random SSD test was cancelled."));
    } else {
        EXPECT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    }
    EXPECT_EQ(script.events, c.events);
    EXPECT_TRUE(testing::scratchEntries(base.path()).empty());
}

// The counts add up over the cycles. A stop at 8192 reads falls at the end of the second read
// phase; the writes of that cycle still run, taking their count from 2048 to 4096, and no third
// cycle begins. With a stop before the start the scratch directory is still created and reported,
// but no phase is.
INSTANTIATE_TEST_SUITE_P(
    Points, SSDRandomCancelTest,
    ::testing::Values(CancelCase{"beforeThePrefill", true, std::nullopt, {{C::scratchCreated, 0}}, true},
                      CancelCase{
                          "duringTheFirstReadPhase",
                          false,
                          ProbeEvent{C::readPhaseEnded, 4096},
                          {{C::scratchCreated, 0}, {C::readPhaseEnded, 4096}, {C::writePhaseEnded, 2048}}},
                      CancelCase{"duringTheSecondCycle",
                                 false,
                                 ProbeEvent{C::readPhaseEnded, 8192},
                                 {{C::scratchCreated, 0},
                                  {C::readPhaseEnded, 4096},
                                  {C::writePhaseEnded, 2048},
                                  {C::readPhaseEnded, 8192},
                                  {C::writePhaseEnded, 4096}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
