#include "run/timeline_recorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "timeline_samples.h"

namespace tallyforge {
namespace {

using testing::At;

// Sources that answer from a script, one entry per call; past its end a source gives nothing.
template <class T>
std::function<std::optional<T>()> scripted(std::vector<std::optional<T>> script) {
    return [script = std::move(script), next = std::size_t{0}]() mutable -> std::optional<T> {
        return next < script.size() ? script[next++] : std::nullopt;
    };
}

TEST(TimelineRecorderTest, RatesAndSharesStartAtTheSecondSample) {
    TimelineSources sources;
    sources.unit = "MB/s";
    sources.unitsPerCount = 1e-6;
    sources.runningTotal = scripted<double>({0.0, 1.0e6, 3.0e6});
    sources.clock =
        scripted<CPUClockReading>({CPUClockReading{3900, 3800, 4000}, CPUClockReading{3500, 3400, 3600},
                                   CPUClockReading{3000, 2900, 3100}});
    sources.cpuCelsius = scripted<double>({60.0, 61.0, 62.0});
    // Per interval of 200 ticks: 50 busy, of which this process had 30, and 10 stolen.
    sources.cpuTimes = scripted<CPUTimesReading>({CPUTimesReading{{1000, 400, 20}, 100},
                                                  CPUTimesReading{{1200, 450, 30}, 130},
                                                  CPUTimesReading{{1400, 500, 40}, 160}});
    TimelineRecorder recorder(std::move(sources));
    recorder.sample(0);
    recorder.sample(0.25);
    recorder.sample(0.5);
    const Timeline expected{
        .unit = "MB/s",
        .samples = {At(0).clock(3900, 3800, 4000).cpu(60),
                    At(0.25).rate(4).clock(3500, 3400, 3600).cpu(61).busy(10).steal(5),
                    At(0.5).rate(8).clock(3000, 2900, 3100).cpu(62).busy(10).steal(5)},
    };
    EXPECT_EQ(recorder.timeline(), expected);
}

// The span of a 15 s benchmark ends on a periodic slot, so its closing sample comes moments after
// the periodic one, with no work in between: too short an interval to give a rate, a share or a
// power, which must not read as a fall to zero. Readings of a moment are kept.
TEST(TimelineRecorderTest, AClosingSampleMomentsAfterTheLastGivesNoRateSharesOrPower) {
    TimelineSources sources;
    sources.unit = "MB/s";
    sources.unitsPerCount = 1e-6;
    sources.runningTotal = scripted<double>({0.0, 1.0e6, 2.0e6, 2.0e6});
    sources.cpuCelsius = scripted<double>({60.0, 61.0, 62.0, 63.0});
    sources.watts = scripted<double>({std::nullopt, 40.0, 40.0, 0.0});
    sources.cpuTimes = scripted<CPUTimesReading>(
        {CPUTimesReading{{1000, 400, 20}, 100}, CPUTimesReading{{1200, 450, 30}, 130},
         CPUTimesReading{{1400, 500, 40}, 160}, CPUTimesReading{{1401, 500, 40}, 160}});
    TimelineRecorder recorder(std::move(sources), 0.0625);
    recorder.sample(0);
    recorder.sample(0.25);
    recorder.sample(0.5);
    recorder.sample(0.503);
    const Timeline expected{
        .unit = "MB/s",
        .samples = {At(0).cpu(60), At(0.25).rate(4).cpu(61).watts(40).busy(10).steal(5),
                    At(0.5).rate(4).cpu(62).watts(40).busy(10).steal(5), At(0.503).cpu(63)},
    };
    EXPECT_EQ(recorder.timeline(), expected);
}

TEST(TimelineRecorderTest, AChannelThatVanishesEndsThereAndIsNotAskedAgain) {
    int cpuCalls = 0;
    TimelineSources sources;
    sources.unit = "units/s";
    sources.runningTotal = scripted<double>({0.0, 10.0, std::nullopt, 30.0, 40.0});
    sources.cpuCelsius = [&cpuCalls]() -> std::optional<double> {
        ++cpuCalls;
        return cpuCalls == 3 ? std::nullopt : std::optional(70.0);
    };
    // Absent at first, then there: a late start is not an end.
    sources.gpuCelsius = scripted<double>({std::nullopt, 50.0, 51.0, 52.0, 53.0});
    TimelineRecorder recorder(std::move(sources));
    for (int k = 0; k < 5; ++k) recorder.sample(k * 0.25);
    EXPECT_EQ(cpuCalls, 3);
    const Timeline expected{
        .unit = "units/s",
        .samples = {At(0).cpu(70), At(0.25).rate(40).cpu(70).gpu(50), At(0.5).gpu(51), At(0.75).gpu(52),
                    At(1.0).gpu(53)},
    };
    EXPECT_EQ(recorder.timeline(), expected);
}

// The power source adds up the pass's energy as it is asked, so it is asked at every sample;
// its channel still ends where a value stops coming, and is not refilled after.
TEST(TimelineRecorderTest, ThePowerSourceIsAskedToTheEndThoughItsChannelEnded) {
    int wattsCalls = 0;
    TimelineSources sources;
    sources.watts = [&wattsCalls]() -> std::optional<double> {
        ++wattsCalls;
        if (wattsCalls == 1 || wattsCalls == 3) return std::nullopt;  // no interval yet; a reset
        return 40.0 + wattsCalls;
    };
    TimelineRecorder recorder(std::move(sources));
    for (int k = 0; k < 5; ++k) recorder.sample(k * 0.25);
    EXPECT_EQ(wattsCalls, 5);
    const Timeline expected{
        .unit = "",
        .samples = {At(0), At(0.25).watts(42), At(0.5), At(0.75), At(1.0)},
    };
    EXPECT_EQ(recorder.timeline(), expected);
}

TEST(TimelineRecorderTest, WithoutSourcesOnlyTimes) {
    TimelineRecorder recorder(TimelineSources{});
    recorder.sample(0);
    recorder.sample(0.3);
    const Timeline expected{.unit = "", .samples = {At(0), At(0.3)}};
    EXPECT_EQ(recorder.timeline(), expected);
}

TEST(TimelineRecorderTest, CountersThatGoBackwardsGiveNoShare) {
    TimelineSources sources;
    sources.cpuTimes =
        scripted<CPUTimesReading>({CPUTimesReading{{1000, 400, 20}, 100}, CPUTimesReading{{900, 300, 10}, 90},
                                   CPUTimesReading{{1100, 400, 10}, 130}});
    TimelineRecorder recorder(std::move(sources));
    for (int k = 0; k < 3; ++k) recorder.sample(k * 0.25);
    const Timeline timeline = recorder.timeline();
    EXPECT_EQ(timeline.samples[1].busyPercent, std::nullopt);
    // 200 ticks, 100 busy of which 40 this process's.
    EXPECT_EQ(timeline.samples[2].busyPercent, 30.0);
    EXPECT_EQ(timeline.samples[2].stealPercent, 0.0);
}

}  // namespace
}  // namespace tallyforge
