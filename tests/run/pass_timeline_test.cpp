// Real short passes of the benchmarks that count their work into the board: the timeline's rate
// reads in the result's own unit and adds up to its figure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run/production_workloads.h"
#include "run/run_conditions.h"
#include "run/timeline_units.h"
#include "store_fixture.h"
#include "workloads/storage/ssd_random.h"

namespace tallyforge::testing {
namespace {

using B = BenchmarkID;

// The rate over the whole timeline, each interval weighted by its length.
double overallRate(const Timeline& timeline) {
    double work = 0;
    double seconds = 0;
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        const auto& sample = timeline.samples[i];
        if (!sample.rate) continue;
        const double interval = sample.seconds - timeline.samples[i - 1].seconds;
        work += *sample.rate * interval;
        seconds += interval;
    }
    return seconds > 0 ? work / seconds : 0;
}

class ProductionTimelineTest : public StoreTest, public ::testing::WithParamInterface<BenchmarkID> {};

TEST_P(ProductionTimelineTest, RateIsTheFiguresOwnUnitAndAddsUpToIt) {
    const BenchmarkID id = GetParam();
    workloads = productionWorkloads(ProductionOptions{.targetSeconds = 0.8});
    auto& s = makeStore();
    auto recorder = std::make_unique<RunConditionsRecorder>(ConditionsProbe("/"), "/tmp");
    recorder->setTimelineTiming([] { return realTimelineTiming(std::chrono::milliseconds(50)); });
    s.setConditionsRecorder(std::move(recorder));
    s.setSelectedID(id);
    s.runSelected();
    waitForRunEnd();

    const auto& outcome = s.rows().at(id).outcome;
    ASSERT_TRUE(outcome && outcome->status == OutcomeStatus::ok) << (outcome ? outcome->detail : "");
    const ResultRecord* record = s.conditions()->result(id);
    ASSERT_TRUE(record && record->timeline);
    const Timeline& timeline = *record->timeline;
    EXPECT_EQ(timeline.unit, outcome->primary.unit);
    EXPECT_EQ(timeline.unit, timelineUnit(id)->unit);
    // First sample where the span starts (the thread's start is measured, not hidden), last where
    // the loop ended: at or after the figure's last counted item.
    ASSERT_GE(timeline.samples.size(), 10U);
    EXPECT_LT(timeline.samples.front().seconds, 0.05);
    EXPECT_GE(timeline.samples.back().seconds, outcome->duration - 0.01);
    EXPECT_LT(timeline.samples.back().seconds, outcome->duration + 0.25);
    const double figure = std::strtod(outcome->primary.value.c_str(), nullptr);
    // Work still in flight at the end counts in neither, but its time is the timeline's: a wrong
    // units-per-count is off by a factor, far outside this.
    EXPECT_NEAR(overallRate(timeline), figure, figure * 0.15) << title(id);
}

INSTANTIATE_TEST_SUITE_P(Counted, ProductionTimelineTest,
                         // CPU Tile Render makes a few frames a second: too coarse a figure for so
                         // short a pass.
                         ::testing::Values(B::cpuInteger, B::cpuFloating, B::cpuCrypto, B::memoryStream,
                                           B::rawCPUDecode),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// SSD Random counts every access: its timeline reads in IOPS of reads and writes together, so
// its rate lies between the slower and the faster of the two figures.
TEST(PassTimeline, SSDRandomCountsEveryAccess) {
    RunConditionsRecorder recorder(ConditionsProbe("/"), "/tmp");
    recorder.setTimelineTiming([] { return realTimelineTiming(std::chrono::milliseconds(50)); });
    recorder.runStarted();
    recorder.benchmarkStarted(B::ssdRandom);
    PassObservations* observations = recorder.beginPass();
    BenchmarkRunner::SSDRandomOptions options;
    options.fileSize = 16LL << 20;
    options.targetSeconds = 0.6;
    BenchmarkOutcome outcome;
    {
        const PassObservationScope scope(observations);
        outcome = BenchmarkRunner::runSSDRandom({}, options);
    }
    recorder.passFinished(outcome);
    recorder.benchmarkFinished(B::ssdRandom);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    const ResultRecord* record = recorder.result(B::ssdRandom);
    ASSERT_TRUE(record && record->timeline);
    EXPECT_EQ(record->timeline->unit, "IOPS");
    const double reads = std::strtod(outcome.primary.value.c_str(), nullptr);
    const double writes = std::strtod(outcome.secondary->value.c_str(), nullptr);
    const double rate = overallRate(*record->timeline);
    EXPECT_GT(rate, std::min(reads, writes) * 0.8);
    EXPECT_LT(rate, std::max(reads, writes) * 1.2);
}

}  // namespace
}  // namespace tallyforge::testing
