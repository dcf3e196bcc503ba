// Real short passes through the recorder: the benchmarks whose unit of work is short keep its
// percentiles, and every benchmark's timeline has a rate that adds up to the work it did.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "run/opencl_outcome.h"
#include "run/run_conditions.h"
#include "run/timeline_units.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/raw_cpu_decode.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"
#include "workloads/gpu/visual_tour.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge::testing {
namespace {

using B = BenchmarkID;
namespace R = BenchmarkRunner;

struct Observed {
    BenchmarkOutcome outcome;
    ResultRecord record;
};

// One pass of `id` running `run` on this thread, recorded as the store records it.
Observed observedPass(BenchmarkID id, const std::function<BenchmarkOutcome()>& run) {
    RunConditionsRecorder recorder(ConditionsProbe("/"), "/tmp");
    recorder.setTimelineTiming([] { return realTimelineTiming(std::chrono::milliseconds(20)); });
    recorder.runStarted();
    recorder.benchmarkStarted(id);
    PassObservations* observations = recorder.beginPass();
    Observed observed;
    {
        const PassObservationScope scope(observations);
        observed.outcome = run();
        if (observations->timeline) observations->timeline->finish();
    }
    recorder.passFinished(observed.outcome);
    recorder.benchmarkFinished(id);
    if (const ResultRecord* record = recorder.result(id)) observed.record = *record;
    return observed;
}

double figureOf(const MeasurementLine& line) {
    return std::strtod(line.value.c_str(), nullptr);
}

// How far the shown figure may be from the measured one, as a share of it: half of its last
// digit ("0.59" GFLOPS may stand for 0.585).
double roundingShare(const MeasurementLine& line) {
    const auto point = line.value.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(line.value.size() - point - 1);
    const double figure = figureOf(line);
    return figure > 0 ? 0.5 * std::pow(10.0, -decimals) / figure : 0.0;
}

// --- Percentiles ------------------------------------------------------------------------------

struct PercentileCase {
    const char* name;
    BenchmarkID id;
    std::function<BenchmarkOutcome()> run;
    std::vector<std::string> series;  // expected, in order
    bool ioLatency = false;           // p99.9 beside p50 / p99
    bool shownFrames = false;         // "1 % low" FPS
};

std::vector<PercentileCase> percentileCases() {
    return {
        {"ssdRandom",
         B::ssdRandom,
         [] {
             R::SSDRandomOptions options;
             options.fileSize = 16LL << 20;
             options.targetSeconds = 0.3;
             return R::runSSDRandom({}, options);
         },
         {"read", "write"},
         true,
         false},
        {"cineTile",
         B::cineTile,
         [] {
             R::CineTileSettings settings;
             settings.targetSeconds = 0.3;
             settings.width = 96;
             settings.height = 54;
             settings.threads = 2;
             return R::runCineTile({}, settings);
         },
         {"frame"}},
        {"rawCPUDecode",
         B::rawCPUDecode,
         [] {
             R::RawCPUDecodeSettings settings;
             settings.targetSeconds = 0.3;
             return R::runRawCPUDecode({}, settings);
         },
         {"frame"}},
        {"rawMetalDecode",
         B::rawMetalDecode,
         [] { return R::runRawMetalDecode({}, 0.3, 96, 54); },
         {"frame"}},
        {"metalVisual",
         B::metalVisual,
         [] {
             return R::detail::runVisualTourOffscreenWith({}, 0.4, 1, {64, 36}, 0);
         },
         {"frame"},
         false,
         true},
    };
}

class PassPercentilesTest : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(PassPercentilesTest, TheLatestOkPassKeepsItsSeries) {
    const PercentileCase& c = GetParam();
    const Observed observed = observedPass(c.id, c.run);
    if (observed.outcome.status == OutcomeStatus::skipped) GTEST_SKIP() << observed.outcome.detail;
    ASSERT_EQ(observed.outcome.status, OutcomeStatus::ok) << observed.outcome.detail;
    const auto& series = observed.record.percentiles;
    ASSERT_EQ(series.size(), c.series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        const PercentileSeries& one = series[i];
        SCOPED_TRACE(one.name);
        EXPECT_EQ(one.name, c.series[i]);
        EXPECT_GT(one.count, 0U);
        EXPECT_GT(one.p50Milliseconds, 0);
        EXPECT_LE(one.p50Milliseconds, one.p99Milliseconds);
        EXPECT_LE(one.p99Milliseconds, one.longestMilliseconds * (1 + LatencyHistogram::kRelativeError));
        EXPECT_EQ(one.p999Milliseconds.has_value(), c.ioLatency);
        if (one.p999Milliseconds) {
            EXPECT_LE(one.p99Milliseconds, *one.p999Milliseconds);
            EXPECT_LE(*one.p999Milliseconds,
                      one.longestMilliseconds * (1 + LatencyHistogram::kRelativeError));
        }
        ASSERT_EQ(one.onePercentLowFPS.has_value(), c.shownFrames);
        // The slowest frames are at most as fast as the frame at p50, at least as fast as the longest.
        if (one.onePercentLowFPS) {
            EXPECT_LE(*one.onePercentLowFPS, 1000.0 / one.p50Milliseconds * 1.02);
            EXPECT_GE(*one.onePercentLowFPS, 1000.0 / one.longestMilliseconds * 0.98);
        }
    }
    // Every short unit of a frame's pass is one counted frame: no more frames timed than counted.
    if (c.id == B::cineTile) {
        EXPECT_EQ(static_cast<double>(series[0].count), figureOf(*observed.outcome.secondary));
    }
    if (c.id == B::ssdRandom) {
        // Whole phases of 4096 reads and 2048 writes.
        EXPECT_EQ(series[0].count % static_cast<std::uint64_t>(R::kRandomReadsPerPhase), 0U);
        EXPECT_EQ(series[1].count % static_cast<std::uint64_t>(R::kRandomWritesPerPhase), 0U);
        EXPECT_EQ(series[0].count / 2, series[1].count);
    }
}

INSTANTIATE_TEST_SUITE_P(Short, PassPercentilesTest, ::testing::ValuesIn(percentileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed pass after an ok one leaves the ok pass's percentiles; a benchmark without short units
// keeps none.
TEST(PassPercentiles, AFailedPassKeepsTheOkPassesSeriesAndOthersHaveNone) {
    RunConditionsRecorder recorder(ConditionsProbe("/"), "/tmp");
    recorder.runStarted();
    recorder.benchmarkStarted(B::ssdRandom);
    const auto pass = [&](std::uint64_t nanoseconds, OutcomeStatus status) {
        PassObservations* observations = recorder.beginPass();
        {
            const PassObservationScope scope(observations);
            openUnitTiming("read", UnitTimingKind::latency)->record(nanoseconds);
        }
        BenchmarkOutcome outcome;
        outcome.status = status;
        recorder.passFinished(outcome);
    };
    pass(2'000'000, OutcomeStatus::ok);
    pass(9'000'000, OutcomeStatus::failed);
    recorder.benchmarkFinished(B::ssdRandom);
    ASSERT_EQ(recorder.result(B::ssdRandom)->percentiles.size(), 1U);
    EXPECT_NEAR(recorder.result(B::ssdRandom)->percentiles[0].longestMilliseconds, 2.0, 1e-9);

    recorder.benchmarkStarted(B::memoryStream);
    recorder.beginPass();
    recorder.passFinished(BenchmarkOutcome{OutcomeStatus::ok, 1, {}, std::nullopt, 1, ""});
    recorder.benchmarkFinished(B::memoryStream);
    EXPECT_TRUE(recorder.result(B::memoryStream)->percentiles.empty());
}

// --- Rates ------------------------------------------------------------------------------------

// The work the timeline's rate adds up to, in the rate's unit times seconds.
double workOf(const Timeline& timeline) {
    double work = 0;
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        const auto& sample = timeline.samples[i];
        if (sample.rate) work += *sample.rate * (sample.seconds - timeline.samples[i - 1].seconds);
    }
    return work;
}

struct RateCase {
    const char* name;
    BenchmarkID id;
    std::function<BenchmarkOutcome()> run;
    // The work the pass did, in the timeline unit's own terms (GFLOP, frames, MB), from its outcome.
    std::function<double(const BenchmarkOutcome&)> work;
    double tolerance;  // relative, above the work done
};

constexpr std::int64_t kSequentialFile = 32LL << 20;
constexpr double kMiB = 1048576.0;

std::vector<RateCase> rateCases() {
    return {
        {"metalCompute", B::metalCompute, [] { return R::runMetalCompute({}, 0.3, 16384); },
         [](const BenchmarkOutcome& o) { return figureOf(o.primary) * o.duration; }, 0.02},
        {"openCLCompute", B::openCLCompute, [] { return runOpenCLCompute({}, 16384, openCLIterations, 0.3); },
         [](const BenchmarkOutcome& o) { return figureOf(o.primary) * o.duration; }, 0.02},
        // A frame of 96 x 54 pixels is that share of the benchmark's own 8K frame.
        {"rawMetalDecode", B::rawMetalDecode, [] { return R::runRawMetalDecode({}, 0.3, 96, 54); },
         [](const BenchmarkOutcome& o) {
             return figureOf(o.primary) * o.duration * 96 * 54 /
                    (static_cast<double>(R::rawMetalDecodeWidth) * R::rawMetalDecodeHeight);
         },
         0.02},
        {"metalVisual", B::metalVisual,
         [] {
             return R::detail::runVisualTourOffscreenWith({}, 0.4, 1, {64, 36}, 0);
         },
         [](const BenchmarkOutcome& o) { return figureOf(o.primary) * o.duration; }, 0.05},
        // Both storage tests count what they wrote and read: twice the file.
        {"ssdSequential", B::ssdSequential,
         [] {
             R::SSDSequentialOptions options;
             options.fileSize = kSequentialFile;
             options.blockSize = 4LL << 20;
             return R::runSSDSequential({}, options);
         },
         [](const BenchmarkOutcome&) { return 2 * kSequentialFile / kMiB; }, 1e-6},
        {"ssdRealSpeed", B::ssdRealSpeed,
         [] {
             R::SSDRealSpeedOptions options;
             options.fileSize = kSequentialFile;
             options.blockSize = 4LL << 20;
             options.targetSeconds = 0.0;  // one pass each way
             return R::runSSDRealSpeed({}, options);
         },
         [](const BenchmarkOutcome&) { return 2 * kSequentialFile / kMiB; }, 1e-6},
    };
}

class PassRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(PassRateTest, TheTimelineRateAddsUpToTheWorkDone) {
    const RateCase& c = GetParam();
    const Observed observed = observedPass(c.id, c.run);
    if (observed.outcome.status == OutcomeStatus::skipped) GTEST_SKIP() << observed.outcome.detail;
    ASSERT_EQ(observed.outcome.status, OutcomeStatus::ok) << observed.outcome.detail;
    ASSERT_TRUE(observed.record.timeline);
    const Timeline& timeline = *observed.record.timeline;
    EXPECT_EQ(timeline.unit, timelineUnit(c.id)->unit);
    // The storage tests show GB/s from 1024 MB/s on; their timelines keep one unit whatever the pace.
    if (timeline.unit != "MB/s") {
        EXPECT_EQ(timeline.unit, observed.outcome.primary.unit);
    }
    ASSERT_GE(timeline.samples.size(), 2U);
    const bool anyRate =
        std::any_of(timeline.samples.begin(), timeline.samples.end(), [](const auto& s) { return s.rate; });
    ASSERT_TRUE(anyRate);
    // Never more than was done; less only by what came before the first sample, which a
    // lowered-priority sampler on a busy machine may take a few milliseconds late. A wrong
    // count per unit is off by a factor.
    const double expected = c.work(observed.outcome);
    EXPECT_LE(workOf(timeline), expected * (1 + c.tolerance + roundingShare(observed.outcome.primary)));
    EXPECT_GE(workOf(timeline), expected * 0.6);
}

INSTANTIATE_TEST_SUITE_P(Short, PassRateTest, ::testing::ValuesIn(rateCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every benchmark has a rate unit: none is left without one.
TEST(PassRate, EveryBenchmarkHasAUnit) {
    for (BenchmarkID id : allBenchmarkIDs) EXPECT_TRUE(timelineUnit(id)) << rawValue(id);
}

}  // namespace
}  // namespace tallyforge::testing
