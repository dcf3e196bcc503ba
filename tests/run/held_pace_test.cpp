/*
 * Checks how `heldPace` compares the first third of a timed span with the last and words the
 * slowdown. Small functions of time describe the rate, clock, temperature and load of other
 * processes; `timelineOf` samples them into a timeline, and the table states the ratio and the
 * note expected from it. Two further tests cover timelines that allow no judgement and samples at
 * uneven times.
 */
#include "run/held_pace.h"

#include <gtest/gtest.h>

#include <functional>

namespace tallyforge {
namespace {

using Channel = std::function<std::optional<double>(double seconds)>;

Channel constant(double value) {
    return [value](double) { return std::optional(value); };
}
// `before` until `at`, `after` from then on (the interval or reading that ends after `at`).
Channel step(double before, double at, double after) {
    // The value at `at` itself is still `before`. With a step at 7.5 s and samples every 0.25 s,
    // the sample at 7.5 is the last old one and 7.75 the first new one.
    return [=](double t) { return std::optional(t <= at ? before : after); };
}

// The table fills these by position: rate, clock, CPU temperature, load of others. A nullptr makes
// an empty function, which stands for a channel the machine does not offer.
struct Channels {
    Channel rate;
    Channel clock;
    Channel cpu;
    Channel busy;
};

// A 15 s pass sampled every 250 ms. Interval channels (rate, busy) have no first value.
Timeline timelineOf(const Channels& channels, double seconds = 15.0) {
    Timeline timeline{.unit = "units/s", .samples = {}};
    // For 15 s, k runs from 0 to 60, which makes 61 samples with both ends included. The small
    // tolerance keeps rounding from dropping the last one.
    for (int k = 0; k * 0.25 <= seconds + 1e-9; ++k) {
        TimelineSample sample;
        sample.seconds = k * 0.25;
        if (k > 0 && channels.rate) sample.rate = channels.rate(sample.seconds);
        if (k > 0 && channels.busy) sample.busyPercent = channels.busy(sample.seconds);
        // Clock and temperature are readings of a moment, so unlike the rate and the load they
        // have a value at 0 s too.
        if (channels.clock) sample.clockMeanMHz = channels.clock(sample.seconds);
        if (channels.cpu) sample.cpuCelsius = channels.cpu(sample.seconds);
        timeline.samples.push_back(sample);
    }
    return timeline;
}

// `ratio` is the pace of the last third divided by that of the first. An empty `note` means that
// the pace counts as held.
struct PaceCase {
    const char* name;
    const char* benchmark;
    Channels channels;
    double ratio;
    std::optional<std::string> note;
};

class HeldPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(HeldPaceTest, RatioAndNote) {
    const PaceCase& c = GetParam();
    const auto pace = heldPace(c.benchmark, timelineOf(c.channels));
    ASSERT_TRUE(pace.has_value());
    EXPECT_NEAR(pace->ratio, c.ratio, 1e-9);
    EXPECT_EQ(pace->note, c.note);
    // A time of the fall is given exactly when there is a note, so a run that held its pace must
    // not report one.
    EXPECT_EQ(pace->fallSeconds.has_value(), c.note.has_value());
    if (pace->fallSeconds) {
        // The step lies at 7.5 s in every row with a note. One sampling period of tolerance allows
        // either sample next to it to be taken as the moment of the fall.
        EXPECT_NEAR(*pace->fallSeconds, 7.5, 0.25);
    }
}

// The thirds of 15 s are 0 to 5 and 10 to 15, so a step at 7.5 falls in neither and each third has
// one steady rate: 860 / 1000 gives 0.86 and "slowed 14 %". A ratio of 0.9 is still held, while
// 0.899 is not, though its 10.1 prints as 10. Others rising from 2 to 40 are named with their
// final 40 %, not the rise of 38; a rise from 2 to 9 is too small to be named. Throttling needs
// both a slower clock and a hot CPU.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPaceTest,
    ::testing::Values(
        PaceCase{"Held",
                 "CPU Single-Core",
                 {constant(1000), constant(3900), constant(70), constant(1)},
                 1.0,
                 std::nullopt},
        PaceCase{
            "Throttled",
            "CPU Multi-Core",
            {step(1000, 7.5, 860), step(3900, 7.5, 3300), step(80, 7.5, 96), constant(1)},
            0.86,
            "CPU Multi-Core slowed 14 % from its first to its last third (clock 3.9 -> 3.3 GHz, CPU 96 C): "
            "the machine throttled"},
        PaceCase{"OtherProcesses",
                 "CPU Multi-Core",
                 {step(1000, 7.5, 600), constant(3900), constant(70), step(2, 7.5, 40)},
                 0.6,
                 "CPU Multi-Core slowed 40 % from its first to its last third (clock 3.9 -> 3.9 GHz, CPU 70 "
                 "C) while "
                 "other processes took 40 % of the processors"},
        // Others rising explains a fall better than a hot, slower clock does.
        PaceCase{"OtherProcessesAndHot",
                 "CPU Multi-Core",
                 {step(1000, 7.5, 700), step(3900, 7.5, 3300), constant(97), step(0, 7.5, 30)},
                 0.7,
                 "CPU Multi-Core slowed 30 % from its first to its last third (clock 3.9 -> 3.3 GHz, CPU 97 "
                 "C) while "
                 "other processes took 30 % of the processors"},
        // A slower clock on a cool CPU is not a throttle by heat: just the slowdown and its channels.
        PaceCase{
            "SlowerClockButCool",
            "CPU Tile Render",
            {step(100, 7.5, 80), step(3900, 7.5, 3000), constant(65), constant(1)},
            0.8,
            "CPU Tile Render slowed 20 % from its first to its last third (clock 3.9 -> 3.0 GHz, CPU 65 C)"},
        PaceCase{
            "HotButSteadyClock",
            "CPU Tile Render",
            {step(100, 7.5, 80), constant(3900), constant(99), constant(1)},
            0.8,
            "CPU Tile Render slowed 20 % from its first to its last third (clock 3.9 -> 3.9 GHz, CPU 99 C)"},
        PaceCase{"BusyRoseTooLittle",
                 "CPU Multi-Core",
                 {step(1000, 7.5, 800), constant(3900), nullptr, step(2, 7.5, 9)},
                 0.8,
                 "CPU Multi-Core slowed 20 % from its first to its last third (clock 3.9 -> 3.9 GHz)"},
        PaceCase{"NoChannels",
                 "SSD Random",
                 {step(1000, 7.5, 800), nullptr, nullptr, nullptr},
                 0.8,
                 "SSD Random slowed 20 % from its first to its last third"},
        PaceCase{"AtTheLimitIsHeld",
                 "SSD Random",
                 {step(1000, 7.5, 900), nullptr, nullptr, nullptr},
                 0.9,
                 std::nullopt},
        PaceCase{"JustBelowTheLimit",
                 "SSD Random",
                 {step(1000, 7.5, 899), nullptr, nullptr, nullptr},
                 0.899,
                 "SSD Random slowed 10 % from its first to its last third"},
        PaceCase{"FasterIsHeld",
                 "GPU Visual Tour",
                 {step(60, 7.5, 120), nullptr, nullptr, nullptr},
                 2.0,
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent result differs from a held pace: it means there was no ratio to form. The cases are an
// empty timeline, a clock without any rate, a last third without rates and a first third whose
// rate is zero, which cannot be divided by.
TEST(HeldPaceRuleTest, NothingToSayWithoutRatesAtBothEnds) {
    EXPECT_FALSE(heldPace("X", Timeline{}).has_value());
    EXPECT_FALSE(heldPace("X", timelineOf({nullptr, constant(3900), nullptr, nullptr})).has_value());
    // A rate that stops at 8 s (its counter vanished) leaves the last third without one.
    const Channel stops = [](double t) { return t <= 8 ? std::optional(1000.0) : std::nullopt; };
    EXPECT_FALSE(heldPace("X", timelineOf({stops, nullptr, nullptr, nullptr})).has_value());
    // A first third of zero work has no ratio.
    EXPECT_FALSE(heldPace("X", timelineOf({step(0, 7.5, 100), nullptr, nullptr, nullptr})).has_value());
}

TEST(HeldPaceRuleTest, ThirdsFollowRealTimesOfIrregularSamples) {
    // Two long intervals and many short ones: a plain mean of the samples would be misled.
    Timeline timeline{.unit = "units/s", .samples = {}};
    const auto add = [&timeline](double seconds, std::optional<double> rate) {
        TimelineSample sample;
        sample.seconds = seconds;
        sample.rate = rate;
        timeline.samples.push_back(sample);
    };
    // Only marks where the first interval begins. The rate in each later sample covers the time
    // since the sample before it.
    add(0, std::nullopt);
    add(3, 100);  // (0, 3]
    add(3.5, 100);
    add(6, 100);
    // Twelve short intervals from 6.25 to 9 s, all at the fast rate and all in the middle third,
    // where they must not affect the ratio.
    for (int k = 1; k <= 12; ++k) add(6 + k * 0.25, 100);  // up to 9
    // The last third starts at 10 s, inside this interval, and runs at 50 throughout, while the
    // first third runs at 100. That gives the 0.5 expected below.
    add(12, 50);  // (9, 12]: straddles the start of the last third at 10
    add(15, 50);
    const auto pace = heldPace("X", timeline);
    ASSERT_TRUE(pace.has_value());
    EXPECT_NEAR(pace->ratio, 0.5, 1e-9);
    ASSERT_TRUE(pace->fallSeconds.has_value());
    // The fall is dated to 9 s, where the first slow interval begins, and not to 12 s, where its
    // sample was taken.
    EXPECT_NEAR(*pace->fallSeconds, 9.0, 1e-9);
}

}  // namespace
}  // namespace tallyforge
