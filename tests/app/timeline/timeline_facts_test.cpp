// The figures beside a timeline: each percentile series with the figures it has (p99.9 for I/O,
// 1 % low for frames), and the held-pace figure with its note only where the pace was not held.
#include <gtest/gtest.h>

#include "app/timeline_facts.h"
#include "run/timeline_samples.h"

namespace tallyforge::app {
namespace {

using testing::At;

// Flattens the groups to one line each, the heading, a colon and then label=value pairs, so that a
// single string comparison covers the order, the labels and the number format.
std::string printed(const std::vector<FactGroup>& groups) {
    QString text;
    for (const FactGroup& group : groups) {
        text += group.heading + QLatin1Char(':');
        for (const FactLine& line : group.lines)
            text += QLatin1Char(' ') + line.label + QLatin1Char('=') + line.value;
        text += QLatin1Char('\n');
    }
    return text.toStdString();
}

TEST(TimelineFactsTest, EachSeriesShowsTheFiguresItHas) {
    struct Case {
        const char* name = "";
        std::vector<PercentileSeries> series;
        std::string want;
    };
    // Times are expected with three significant figures: 0.081 prints as 0.0810, and 380 stays
    // 380. A figure that is nullopt is left out, not printed as empty. An unknown kind keeps its
    // own name as the heading.
    const Case cases[] = {
        {"frames with their 1 % low",
         {{"frame", 1811, 10.9, 14.2, std::nullopt, 31.7, 66.1}},
         "Frame times (1,811 frames): p50=10.9 ms p99=14.2 ms longest=31.7 ms 1 % low=66.1 FPS\n"},
        {"reads and writes with p99.9",
         {{"read", 812345, 0.081, 0.43, 1.9, 12.5, std::nullopt},
          {"write", 3, 0.022, 0.91, 4.7, 380, std::nullopt}},
         "4 KiB reads (812,345): p50=0.0810 ms p99=0.430 ms p99.9=1.90 ms longest=12.5 ms\n"
         "4 KiB writes (3): p50=0.0220 ms p99=0.910 ms p99.9=4.70 ms longest=380 ms\n"},
        {"one frame",
         {{"frame", 1, 790, 790, std::nullopt, 790, std::nullopt}},
         "Frame times (1 frame): p50=790 ms p99=790 ms longest=790 ms\n"},
        {"a kind this version does not know",
         {{"flush", 7, 1, 2, std::nullopt, 3, std::nullopt}},
         "flush (7): p50=1.00 ms p99=2.00 ms longest=3.00 ms\n"},
        {"none", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(percentileGroups(c.series)), c.want);
    }
}

// Builds 61 samples, one every 0.25 s from 0 to 15 s, with the rate changing after 7 s. That lies
// in the middle third, so the first third runs wholly at 1500 and the last wholly at 1500 *
// lastThirdShare, which makes their ratio exactly lastThirdShare.
Timeline paced(double lastThirdShare, double busyLater) {
    Timeline timeline{"units/s", {}};
    for (int i = 0; i <= 60; ++i) {
        const double t = 0.25 * i;
        At at(t);
        at.clock(3900).cpu(60);
        // The sample at time 0 gets no rate and no busy value.
        if (i > 0) at.rate(t > 7 ? 1500 * lastThirdShare : 1500).busy(t > 7 ? busyLater : 1);
        timeline.samples.push_back(at);
    }
    return timeline;
}

TEST(TimelineFactsTest, TheNoteComesOnlyWhereThePaceWasNotHeld) {
    // A share of 0.6 gives 900 / 1500 = 0.60, so the note speaks of 40 %. Busy rises from 1 to 40
    // along with it, and the note must mention other processes.
    const auto slowed = heldPaceText(BenchmarkID::cpuFloating, paced(0.6, 40));
    ASSERT_TRUE(slowed);
    EXPECT_FALSE(slowed->held);
    EXPECT_EQ(slowed->figure.toStdString(), "0.60x: its last third's rate over its first third's");
    EXPECT_TRUE(slowed->note.startsWith(QStringLiteral("CPU Multi-Core slowed 40 %")))
        << slowed->note.toStdString();
    EXPECT_TRUE(slowed->note.contains(QStringLiteral("other processes"))) << slowed->note.toStdString();

    // A loss of 3 % still counts as held, so the figure is shown without a note.
    const auto held = heldPaceText(BenchmarkID::cpuFloating, paced(0.97, 1));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->held);
    EXPECT_EQ(held->figure.left(5), QStringLiteral("0.97x"));
    EXPECT_TRUE(held->note.isEmpty());

    // No sample has a rate, so there is no ratio to form and no text comes back.
    Timeline noRate{"", {At(0).cpu(50), At(0.25).cpu(51), At(0.5).cpu(52)}};
    EXPECT_FALSE(heldPaceText(BenchmarkID::metalVisual, noRate));
}

}  // namespace
}  // namespace tallyforge::app
