/*
 * Checks the conversion of a Timeline to column-wise JSON and back. The writing tests compare
 * dumped text, which fixes key order and number format as well as values; the reading tests parse
 * text and expect either a timeline or an exact error message. The last test builds a synthetic
 * suite and bounds its dumped size.
 */
#include "run/timeline_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "timeline_samples.h"

namespace tallyforge {
namespace {

using testing::At;

// The first sample lacks rate, busy and steal, which the second has, so those columns must open
// with a null to stay aligned with the times.
Timeline twoSamples() {
    return Timeline{
        .unit = "units/s",
        .samples = {At(0).clock(3912.4).cpu(61.04),
                    At(0.2504).rate(1523.7).clock(3899.6).cpu(61.26).busy(2.349).steal(0.0)},
    };
}

TEST(TimelineJSONTest, WritesColumnsRoundedWithNullsAndOnlyChannelsThatExist) {
    // No sample has a clock minimum or maximum, so those keys are left out entirely. The library
    // dumps a floating-point 61.0 as 61.0, so the bare 61 also shows that whole values are stored
    // as integers.
    EXPECT_EQ(timelineJSON(twoSamples()).dump(),
              R"({"t":[0,0.25],"rate":[null,1520],"unit":"units/s","clockMean":[3912,3900],"cpuC":[61,61.3],)"
              R"("busy":[null,2.3],"steal":[null,0]})");
}

// Channels without any value disappear, but the time list and the unit are written even when there
// is nothing to list.
TEST(TimelineJSONTest, EmptyTimelineKeepsTimesAndUnit) {
    EXPECT_EQ(timelineJSON(Timeline{.unit = "MB/s", .samples = {}}).dump(), R"({"t":[],"unit":"MB/s"})");
}

TEST(TimelineJSONTest, RoundsEachChannelToWhatItsReadingTells) {
    // Values sit near rounding edges: 4000.5 goes up to 4001, while 799.49 must give 799, which
    // rounding first to 799.5 and then again would miss. The rate 0.0123456 keeps three
    // significant digits, not a fixed number of decimals.
    const Timeline timeline{
        .unit = "GB/s",
        .samples = {At(12.34567)
                        .clock(4000.5, 799.49, 5200.0)
                        .rate(0.0123456)
                        .cpu(95.96)
                        .gpu(-3.04)
                        .watts(145.67)
                        .busy(99.95)
                        .steal(12.04)},
    };
    EXPECT_EQ(timelineJSON(timeline).dump(),
              R"({"t":[12.346],"rate":[0.0123],"unit":"GB/s","clockMean":[4001],"clockMin":[799],)"
              R"("clockMax":[5200],"cpuC":[96],"gpuC":[-3],"watts":[146],"busy":[100],"steal":[12]})");
}

TEST(TimelineJSONTest, ReadsBackWhatItWrote) {
    // Values already at the written precision come back exactly, absences included.
    const Timeline timeline{
        .unit = "MB/s",
        .samples = {At(0).clock(3912).cpu(61).watts(35.5),
                    At(0.251).clock(3900, 3000, 4100).rate(1520).cpu(61.3).gpu(48.5).busy(2.3).steal(0),
                    At(0.5).rate(0.0123).busy(97.1).steal(0.4)},
    };
    // Going through text rather than handing over the JSON object also covers whole numbers, which
    // come back from the parser as integers.
    const auto read = timelineFromJSON(nlohmann::json::parse(timelineJSON(timeline).dump()));
    // The message is evaluated only when the assertion fails, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, timeline);
}

TEST(TimelineJSONTest, IgnoresChannelsItDoesNotKnow) {
    // The unknown fanRPM list is dropped without an error, and a known channel missing from the
    // object reads as absent in each sample.
    const auto read = timelineFromJSON(
        nlohmann::json::parse(R"({"t":[0,1],"unit":"FPS","rate":[null,60],"fanRPM":[1,2]})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->unit, "FPS");
    ASSERT_EQ(read->samples.size(), 2U);
    EXPECT_EQ(read->samples[1].rate, 60.0);
    EXPECT_EQ(read->samples[1].clockMeanMHz, std::nullopt);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* error;
};

class TimelineJSONBadTest : public ::testing::TestWithParam<BadCase> {};

// Each text must be valid JSON of the wrong shape: malformed text would make parse throw before
// timelineFromJSON is reached.
TEST_P(TimelineJSONBadTest, SaysWhatIsWrong) {
    const auto read = timelineFromJSON(nlohmann::json::parse(GetParam().text));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), GetParam().error);
}

// A missing time list and one of the wrong type share a message. ShortChannel has three clock
// values for four times, which could not be matched to samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineJSONBadTest,
    ::testing::Values(BadCase{"NotAnObject", "[1,2]", "the timeline is not an object"},
                      BadCase{"NoTimes", R"({"unit":"FPS"})", "the timeline has no \"t\" list"},
                      BadCase{"TimesNotAList", R"({"t":3})", "the timeline has no \"t\" list"},
                      BadCase{"TextTime", R"({"t":["0"]})", "\"t\" holds something other than a number"},
                      BadCase{"UnitNotText", R"({"t":[],"unit":5})", "\"unit\" is not a text"},
                      BadCase{"ShortChannel", R"({"t":[0,0.25,0.5,0.75],"clockMean":[1,2,3]})",
                              "\"clockMean\" has 3 values for 4 times"},
                      BadCase{"ChannelNotAList", R"({"t":[0],"rate":7})", "\"rate\" is not a list"},
                      BadCase{"TextInChannel", R"({"t":[0],"busy":["high"]})",
                              "\"busy\" holds something other than a number or null"}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole suite (13 benchmarks of 15 to 20 s at 250 ms, every channel present, readings as noisy
// as a real machine's) must add at most 64 KB to the run's minified JSON.
TEST(TimelineJSONTest, AWholeSuiteFitsIn64KB) {
    // The fixed seed makes runs repeatable with one standard library; the distribution's exact
    // values may differ between libraries.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // One base rate for each of the 13 passes of the loop below, from tens to tens of millions, so
    // the written numbers vary in length.
    const double rates[] = {1523.7, 412.9,  45210.0, 38.61, 2.5e6,  143.2,   612345.0,
                            3456.7, 1.87e7, 95.3,    12.34, 7812.0, 250123.0};
    auto suite = nlohmann::ordered_json::array();
    for (int benchmark = 0; benchmark < 13; ++benchmark) {
        const double seconds = 20.0;  // the longest a benchmark runs
        Timeline timeline{.unit = "units/s", .samples = {}};
        // Both ends count: k runs from 0 to 80, giving 81 samples. With 13 benchmarks and ten
        // columns that is 10,530 entries, so 65,536 bytes leave about six for each, comma
        // included.
        for (int k = 0; k * 0.25 <= seconds; ++k) {
            const double clock = 3000 + 1500 * unit(random);
            // Up to 4 ms of jitter makes most times need all three decimals, as 0.25 alone would
            // not, and is too small to put samples out of order.
            At sample(k * 0.25 + 0.004 * unit(random));
            sample.clock(clock, clock - 800 * unit(random), clock + 400 * unit(random))
                .cpu(55 + 40 * unit(random))
                .gpu(40 + 40 * unit(random))
                .watts(15 + 200 * unit(random));
            // Rate, busy and steal describe an interval, so the first sample has none and their
            // columns start with null.
            if (k > 0) {
                sample.rate(rates[benchmark] * (0.9 + 0.2 * unit(random)))
                    .busy(100 * unit(random))
                    .steal(3 * unit(random));
            }
            timeline.samples.push_back(sample);
        }
        suite.push_back(timelineJSON(timeline));
    }
    const std::size_t size = suite.dump().size();
    // Puts the size in the test report, so growth towards the limit can be seen while the test
    // still passes.
    RecordProperty("bytes", static_cast<int>(size));
    EXPECT_LE(size, 64U * 1024U);
}

}  // namespace
}  // namespace tallyforge
