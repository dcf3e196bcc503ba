#include "run/timeline_sampler.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "fake_timeline_time.h"
#include "run/held_pace.h"

namespace tallyforge {
namespace {

using testing::FakeTimelineTime;

std::vector<double> timesOf(const Timeline& timeline) {
    std::vector<double> times;
    for (const TimelineSample& sample : timeline.samples) times.push_back(sample.seconds);
    return times;
}

// A rate source that counts 1000 per virtual second.
TimelineSources steadySources(const FakeTimelineTime& time) {
    TimelineSources sources;
    sources.unit = "units/s";
    sources.runningTotal = [&time]() -> std::optional<double> { return 1000 * time.now(); };
    return sources;
}

TEST(TimelineSamplerTest, SamplesAtStartEveryPeriodAndAtTheEnd) {
    FakeTimelineTime time(1.1);
    TimelineSampler sampler(steadySources(time), time.timing());
    time.waitForPark();
    time.set(1.2);
    const Timeline timeline = sampler.finish();
    EXPECT_EQ(timesOf(timeline), (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0, 1.2}));
    EXPECT_EQ(timeline.unit, "units/s");
    EXPECT_EQ(timeline.samples[0].rate, std::nullopt);
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        ASSERT_TRUE(timeline.samples[i].rate.has_value());
        EXPECT_NEAR(*timeline.samples[i].rate, 1000, 1e-6);
    }
    EXPECT_EQ(sampler.finish(), timeline);  // later calls return the same
}

TEST(TimelineSamplerTest, ALateSampleKeepsItsRealTimeAndTheMissedSlotStaysMissed) {
    FakeTimelineTime time(2.0);
    // The wake-up for 0.5 s comes 375 ms late, that for 1.0 s 62.5 ms late.
    time.lateBy = [](double wake) { return wake == 0.5 ? 0.375 : wake == 1.0 ? 0.0625 : 0.0; };
    TimelineSampler sampler(steadySources(time), time.timing());
    time.waitForPark();
    time.set(2.1);
    const Timeline timeline = sampler.finish();
    EXPECT_EQ(timesOf(timeline), (std::vector<double>{0, 0.25, 0.875, 1.0625, 1.25, 1.5, 1.75, 2.0, 2.1}));
    // The long interval's rate is its real count over its real length.
    EXPECT_NEAR(*timeline.samples[2].rate, 1000, 1e-6);
}

TEST(TimelineSamplerTest, APassStoppedAtOnceStillHasItsFirstAndLastSample) {
    FakeTimelineTime time(0);
    TimelineSampler sampler(steadySources(time), time.timing());
    time.waitForPark();
    time.set(0.05);
    const Timeline timeline = sampler.finish();
    EXPECT_EQ(timesOf(timeline), (std::vector<double>{0, 0.05}));
    EXPECT_NEAR(timeline.samples[1].rate.value_or(0), 1000, 1e-6);
}

TEST(TimelineSamplerTest, DestroyedWithoutFinishStopsItsThread) {
    FakeTimelineTime time(0.5);
    std::atomic<int> calls{0};
    TimelineSources sources;
    sources.runningTotal = [&calls]() -> std::optional<double> { return ++calls; };
    {
        TimelineSampler sampler(std::move(sources), time.timing());
        time.waitForPark();
    }
    EXPECT_EQ(calls.load(), 3);  // 0, 0.25, 0.5 and nothing after
}

constexpr double kFall = 7.0;

// A load that starts mid-pass, on virtual time: a Multi-Core pass does 1000 units/s on 8 processors until
// 7 s, when other processes take 40 % of the machine and the rate falls to 600 units/s.
TEST(TimelineSamplerTest, AFallAtSevenSecondsWhileOthersTakeTheProcessorsIsNamed) {
    FakeTimelineTime time(14.9);
    const auto ticksBy = [](double t, double before, double after) {
        return static_cast<std::uint64_t>(
            std::llround(before * std::min(t, kFall) + after * std::max(t - kFall, 0.0)));
    };
    TimelineSources sources;
    sources.unit = "units/s";
    sources.runningTotal = [&time]() -> std::optional<double> {
        const double t = time.now();
        return 1000 * std::min(t, kFall) + 600 * std::max(t - kFall, 0.0);
    };
    sources.clock = [] { return std::optional(CPUClockReading{3900, 3850, 3950}); };
    sources.cpuCelsius = [] { return std::optional(71.0); };
    // 800 ticks a second: this process 760 then 460, others 8 then 320.
    sources.cpuTimes = [&time, ticksBy]() -> std::optional<CPUTimesReading> {
        const double t = time.now();
        const std::uint64_t own = ticksBy(t, 760, 460);
        return CPUTimesReading{{ticksBy(t, 800, 800), own + ticksBy(t, 8, 320), 0}, own};
    };
    TimelineSampler sampler(std::move(sources), time.timing());
    time.waitForPark();
    time.set(15.0);
    const Timeline timeline = sampler.finish();
    ASSERT_EQ(timeline.samples.size(), 61U);

    const auto pace = heldPace("CPU Multi-Core", timeline);
    ASSERT_TRUE(pace.has_value());
    EXPECT_NEAR(pace->ratio, 0.6, 1e-9);
    ASSERT_TRUE(pace->fallSeconds.has_value());
    EXPECT_NEAR(*pace->fallSeconds, kFall, 0.5);
    EXPECT_EQ(pace->note,
              "CPU Multi-Core slowed 40 % from its first to its last third (clock 3.9 -> 3.9 GHz, CPU 71 C) "
              "while other processes took 40 % of the processors");
    // The busy channel rises where the rate falls.
    for (const TimelineSample& sample : timeline.samples) {
        if (!sample.busyPercent) continue;
        EXPECT_NEAR(*sample.busyPercent, sample.seconds <= kFall ? 1 : 40, 1e-9) << sample.seconds;
    }
}

// A real thread at a short period beside workers that store their counts with relaxed stores
// and never wait for it: under ThreadSanitizer this shows the sampler shares nothing else.
TEST(TimelineSamplerTest, SamplesRealWorkersOnARealClock) {
    constexpr int kWorkers = 3;
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> count{0};
    };
    std::array<Slot, kWorkers> board;
    std::atomic<bool> stop{false};
    std::vector<std::jthread> workers;
    workers.reserve(kWorkers);
    for (auto& slot : board) {
        workers.emplace_back([&slot, &stop] {
            std::uint64_t mine = 0;
            while (!stop.load(std::memory_order_relaxed)) slot.count.store(++mine, std::memory_order_relaxed);
        });
    }
    TimelineSources sources;
    sources.unit = "units/s";
    sources.runningTotal = [&board]() -> std::optional<double> {
        std::uint64_t total = 0;
        for (const auto& slot : board) total += slot.count.load(std::memory_order_relaxed);
        return static_cast<double>(total);
    };
    TimelineSampler sampler(std::move(sources), realTimelineTiming(std::chrono::milliseconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Timeline timeline = sampler.finish();
    stop = true;
    workers.clear();

    ASSERT_GE(timeline.samples.size(), 3U);
    // On a loaded machine a worker may not run during one 20 ms interval, so one interval's rate
    // can be 0; the work as a whole must still show. The closing sample, when it comes moments
    // after a periodic one with no work counted between, has no rate.
    double work = 0;
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        EXPECT_GT(timeline.samples[i].seconds, timeline.samples[i - 1].seconds);
        const double interval = timeline.samples[i].seconds - timeline.samples[i - 1].seconds;
        if (i + 1 == timeline.samples.size() && interval < 0.020 / 4 && !timeline.samples[i].rate) continue;
        ASSERT_TRUE(timeline.samples[i].rate.has_value()) << i;
        EXPECT_GE(*timeline.samples[i].rate, 0) << i;
        work += *timeline.samples[i].rate;
    }
    EXPECT_GT(work, 0);
    EXPECT_GE(timeline.samples.back().seconds, 0.15);
}

// finish() wakes the sleep at once instead of waiting out the period (10 minutes here, so a
// sampler that waited would hold the test far past any time-out).
TEST(TimelineSamplerTest, FinishCutsTheRealSleepShort) {
    TimelineSampler sampler(TimelineSources{}, realTimelineTiming(std::chrono::minutes(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = std::chrono::steady_clock::now();
    const Timeline timeline = sampler.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    ASSERT_EQ(timeline.samples.size(), 2U);
    EXPECT_GE(timeline.samples[1].seconds, 0.02);
}

}  // namespace
}  // namespace tallyforge
