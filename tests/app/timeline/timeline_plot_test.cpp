// The timeline plot as numbers: which lanes and curves a timeline gets (never one for a channel
// it lacks), where its samples sit in time (a late sample where it really was), what the pointer
// chooses, and the texts a tooltip and a screen reader get.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "app/timeline_plot.h"
#include "run/timeline_samples.h"

namespace tallyforge::app {
namespace {

using testing::At;

// Five lanes with their titles must fit in this height with more than 20 left for each, and the
// right margin is checked against this width, so shrinking it can fail the stacking test.
const QSizeF kSize(900, 520);

// Samples a quarter second apart, so steady(9, true) runs from 0 to 2 s with rates 1501 to 1508.
// The first sample gets no rate, no load of other processes and no steal, because those describe
// the interval since the sample before. With everything false the GPU, power and steal are left
// out of all samples, which is how the tests make a machine without those sources.
Timeline steady(int count, bool everything) {
    Timeline timeline{"units/s", {}};
    for (int i = 0; i < count; ++i) {
        At at(0.25 * i);
        if (i > 0) at.rate(1500 + i).busy(2);
        at.clock(3900, 3800, 4020).cpu(60 + i * 0.1);
        if (everything) {
            at.gpu(45).watts(31.5);
            if (i > 0) at.steal(0.5);
        }
        timeline.samples.push_back(at);
    }
    return timeline;
}

QStringList laneTitles(const TimelineGeometry& geometry) {
    QStringList titles;
    for (const TimelineLane& lane : geometry.lanes) titles << lane.title;
    return titles;
}

// Names come out lane by lane in drawing order, and a lane whose legend is empty adds nothing. The
// white is only there because the call takes a colour; the names alone are kept.
QStringList legendNames(const TimelineGeometry& geometry) {
    QStringList names;
    for (const TimelineLane& lane : geometry.lanes) {
        for (const auto& entry : laneLegend(lane, Qt::white)) names << entry.name;
    }
    return names;
}

// The channels keep the order of their lanes and curves, so comparing the result with a list also
// checks the order in which they are drawn.
std::vector<TimelineChannel> curveChannels(const TimelineGeometry& geometry) {
    std::vector<TimelineChannel> channels;
    for (const TimelineLane& lane : geometry.lanes) {
        for (const TimelineCurve& curve : lane.curves) channels.push_back(curve.channel);
    }
    return channels;
}

using C = TimelineChannel;

// The list from channelsOf and the curves of the geometry are held to the same expectation, so the
// two cannot drift apart unnoticed.
TEST(TimelinePlotTest, EachChannelTheTimelineHasGetsACurveAndNoOtherDoes) {
    struct Case {
        const char* name = "";
        Timeline timeline;
        std::vector<C> curves;
        QStringList lanes;
        QStringList legend;
    };
    Timeline clockOnly{"", {At(0).clock(2000), At(0.25).clock(2100)}};  // no band: no min/max
    Timeline noRate = steady(5, false);
    // Only the rate is taken away. Clock, temperature and other load stay, so the case shows that
    // the remaining lanes do not depend on a rate being there.
    for (auto& sample : noRate.samples) sample.rate.reset();
    noRate.unit.clear();
    // Curves and legend names do not pair up one to one. With every channel there are seven curves
    // but six names: the clock gives two for its one curve (mean and band), temperature and other
    // load give two each, and the rate and power lanes give none.
    const Case cases[] = {
        {"every channel",
         steady(9, true),
         {C::rate, C::clock, C::cpuTemperature, C::gpuTemperature, C::power, C::otherProcesses, C::steal},
         {"Rate (units/s)", "CPU clock (GHz)", "Temperature (°C)", "Power (W)",
          "Other load (% of the machine)"},
         {"mean", "lowest to highest", "CPU", "GPU", "Other processes", "Steal"}},
        {"no GPU sensor, no power source, no steal",
         steady(9, false),
         {C::rate, C::clock, C::cpuTemperature, C::otherProcesses},
         {"Rate (units/s)", "CPU clock (GHz)", "Temperature (°C)", "Other load (% of the machine)"},
         {"mean", "lowest to highest", "CPU", "Other processes"}},
        {"a benchmark that counts no work",
         noRate,
         {C::clock, C::cpuTemperature, C::otherProcesses},
         {"CPU clock (GHz)", "Temperature (°C)", "Other load (% of the machine)"},
         {"mean", "lowest to highest", "CPU", "Other processes"}},
        {"a clock without its band", clockOnly, {C::clock}, {"CPU clock (GHz)"}, {"mean"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineGeometry geometry = timelineGeometry(c.timeline, kSize);
        EXPECT_EQ(channelsOf(c.timeline), c.curves);
        EXPECT_EQ(curveChannels(geometry), c.curves);
        EXPECT_EQ(laneTitles(geometry), c.lanes);
        EXPECT_EQ(legendNames(geometry), c.legend);
    }
}

TEST(TimelinePlotTest, LanesAreStackedInsideTheAreaWithTheRateTallest) {
    const TimelineGeometry geometry = timelineGeometry(steady(61, true), kSize);
    ASSERT_EQ(geometry.lanes.size(), 5U);
    const QRectF& area = geometry.area;
    EXPECT_DOUBLE_EQ(area.left(), kTimelineMargins.left);
    EXPECT_DOUBLE_EQ(area.right(), kSize.width() - kTimelineMargins.right);
    for (std::size_t i = 0; i < geometry.lanes.size(); ++i) {
        const QRectF& lane = geometry.lanes[i].area;
        SCOPED_TRACE(i);
        // A floor against lanes squeezed to nothing; stacking alone would also hold for lanes of
        // no height.
        EXPECT_GT(lane.height(), 20);
        EXPECT_GE(lane.top(), area.top());
        // Lane edges are sums of fractions, so the comparisons allow a tiny rounding error.
        EXPECT_LE(lane.bottom(), area.bottom() + 1e-9);
        if (i > 0) {
            // A lane's title stands above its area, so the title strip, and not just the plot
            // area, has to clear the lane before it by the full gap.
            EXPECT_GE(lane.top() - kLaneTitleHeight, geometry.lanes[i - 1].area.bottom() + kLaneGap - 1e-9);
            EXPECT_GT(geometry.lanes[0].area.height(), 1.8 * lane.height());
        }
        // Every finite point of every curve lies in its lane.
        for (const TimelineCurve& curve : geometry.lanes[i].curves) {
            for (const auto& point : curve.points) {
                // The first sample has no rate, so its point has no finite height. Comparing it
                // with the lane's edges would fail although nothing is drawn there.
                if (!std::isfinite(point.centre.y())) continue;
                EXPECT_GE(point.centre.y(), lane.top() - 1e-9);
                EXPECT_LE(point.centre.y(), lane.bottom() + 1e-9);
            }
        }
    }
    // The last lane ends on the bottom of the area, so no strip is left over between it and the
    // time labels.
    EXPECT_DOUBLE_EQ(geometry.lanes.back().area.bottom(), area.bottom());
}

TEST(TimelinePlotTest, EveryLaneHasAtLeastTwoValueLinesEvenShortAndNarrow) {
    // The shortest height is the hard case: the less room a lane has, the fewer round values fall
    // inside it.
    for (const double height : {260.0, 360.0, 520.0, 900.0}) {
        SCOPED_TRACE(height);
        // A clock that moved 0.7 GHz and a temperature that moved 3 C.
        Timeline timeline{"units/s", {}};
        // Rate and other load never change here while the temperature only climbs from 60 to
        // 62.85, so flat and nearly flat lanes must find two lines as well.
        for (int i = 0; i < 20; ++i)
            timeline.samples.push_back(
                At(0.25 * i).rate(1000).clock(3600 - 35 * i, 3200, 3900).cpu(60 + 0.15 * i).busy(2));
        const TimelineGeometry geometry = timelineGeometry(timeline, QSizeF(900, height));
        for (const TimelineLane& lane : geometry.lanes)
            EXPECT_GE(lane.valueTicks.size(), 2U) << lane.title.toStdString() << " " << lane.area.height();
    }
}

TEST(TimelinePlotTest, TheRateAxisStartsAtZeroSoAFallReadsAsItsShare) {
    // The first sample is empty, so the rates start at index 1: points 1 and 2 are the full rate
    // and point 3 is half of it.
    Timeline timeline{"units/s", {At(0), At(0.25).rate(1000), At(0.5).rate(1000), At(0.75).rate(500)}};
    const TimelineGeometry geometry = timelineGeometry(timeline, kSize);
    ASSERT_EQ(geometry.lanes.size(), 1U);
    const TimelineLane& lane = geometry.lanes.front();
    ASSERT_FALSE(lane.valueTicks.empty());
    EXPECT_EQ(lane.valueTicks.front().label, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(lane.valueTicks.front().position, lane.area.bottom());
    const auto& points = lane.curves.front().points;
    // Screen y grows downwards, so a value's height is the lane's bottom minus its y. On an axis
    // from zero 500 stands half as high as 1000 whatever the top is; on one from 400 it would
    // stand at 100/600, about a sixth.
    const double full = lane.area.bottom() - points[1].centre.y();
    const double half = lane.area.bottom() - points[3].centre.y();
    EXPECT_NEAR(half / full, 0.5, 1e-9);
}

TEST(TimelinePlotTest, SamplesSitWhereTheyWereTakenAndAMissingReadingBreaksItsCurve) {
    // The third sample came late (0.81 s, not 0.5 s); the CPU sensor vanished after it.
    Timeline timeline{"MB/s",
                      {At(0).cpu(50), At(0.25).rate(10).cpu(51), At(0.81).rate(10).cpu(52), At(1.06).rate(11),
                       At(1.31).rate(12)}};
    // Times are scaled by the last one, 1.31 s, so the late sample belongs at 0.81/1.31, about 62
    // % of the width. Spacing the samples evenly by index would put it at 50 %.
    const TimelineGeometry geometry = timelineGeometry(timeline, kSize);
    const double left = geometry.area.left();
    const double width = geometry.area.width();
    ASSERT_EQ(geometry.sampleX.size(), 5U);
    for (std::size_t i = 0; i < timeline.samples.size(); ++i)
        EXPECT_NEAR(geometry.sampleX[i], left + width * timeline.samples[i].seconds / 1.31, 1e-9) << i;

    ASSERT_EQ(geometry.lanes.size(), 2U);
    // A curve keeps one point for each sample, also where the reading is missing, so the same
    // index means the same moment in both curves.
    const auto& rate = geometry.lanes[0].curves.front().points;
    const auto& cpu = geometry.lanes[1].curves.front().points;
    EXPECT_FALSE(std::isfinite(rate[0].centre.y()));  // the first sample has no interval
    for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(std::isfinite(rate[i].centre.y())) << i;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(cpu[i].centre.y())) << i;
    // The lost readings stay as points that are not finite. Dropping them, or repeating the last
    // value, would hide where the sensor went away.
    for (std::size_t i = 3; i < 5; ++i) EXPECT_FALSE(std::isfinite(cpu[i].centre.y())) << i;
}

TEST(TimelinePlotTest, APassStoppedEarlyStillHasItsLanes) {
    struct Case {
        const char* name = "";
        Timeline timeline;
        std::size_t lanes = 0;
    };
    // A unit alone makes no lane: the first and last cases have one but no rate. The single sample
    // must stay first, since the check after the loop reads cases[0].
    const Case cases[] = {
        {"one sample", {"units/s", {At(0).clock(3000).cpu(50)}}, 2},
        {"two samples, one rate", {"units/s", {At(0).cpu(50), At(0.18).rate(900).cpu(50)}}, 2},
        {"nothing read", {"units/s", {At(0), At(0.25)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineGeometry geometry = timelineGeometry(c.timeline, kSize);
        EXPECT_EQ(geometry.lanes.size(), c.lanes);
        for (const TimelineLane& lane : geometry.lanes) {
            EXPECT_FALSE(lane.valueTicks.empty());
            for (const TimelineCurve& curve : lane.curves) {
                // A lane promises something to see, so each of its curves needs at least one real
                // point, even if it is the only one.
                const bool someFinite =
                    std::any_of(curve.points.begin(), curve.points.end(),
                                [](const auto& p) { return std::isfinite(p.centre.y()); });
                EXPECT_TRUE(someFinite) << lane.title.toStdString();
            }
        }
        // The time axis keeps its labels even with no lane at all.
        EXPECT_FALSE(geometry.timeTicks.empty());
    }
    // A single moment sits in the middle of the time axis.
    const TimelineGeometry one = timelineGeometry(cases[0].timeline, kSize);
    // First and last time are the same here, so scaling by the span between them would divide zero
    // by zero.
    EXPECT_DOUBLE_EQ(one.sampleX.front(), one.area.center().x());
}

TEST(TimelinePlotTest, ThePointerChoosesTheNearestSampleOnlyOverTheLanes) {
    Timeline timeline{
        "units/s",
        {At(0).cpu(50), At(0.25).rate(5).cpu(50), At(0.9).rate(5).cpu(51), At(1.0).rate(6).cpu(52)}};
    const TimelineGeometry geometry = timelineGeometry(timeline, kSize);
    const double y = geometry.lanes.front().area.center().y();
    // The last sample is at exactly 1.0 s, so seconds serve directly as a share of the width.
    const auto xAt = [&](double seconds) { return geometry.area.left() + geometry.area.width() * seconds; };
    struct Case {
        QPointF position;
        std::optional<std::size_t> want;
    };
    // The choice changes halfway between neighbours: at 0.125, 0.575 and 0.95 s. The positions lie
    // on either side of those, so 0.55 still gives sample 1 and 0.6 already sample 2.
    const Case cases[] = {
        {{xAt(0), y}, 0},
        {{xAt(0.1), y}, 0},
        {{xAt(0.2), y}, 1},
        {{xAt(0.55), y}, 1},  // nearer 0.25 than the late 0.9
        {{xAt(0.6), y}, 2},
        {{xAt(0.96), y}, 3},
        {{geometry.area.right() + 6, y}, 3},                      // just past the end
        {{geometry.area.left() - 20, y}, std::nullopt},           // over the value labels
        {{xAt(0.5), geometry.area.bottom() + 10}, std::nullopt},  // over the time labels
        {{xAt(0.5), geometry.area.top() - 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position.x() << "," << c.position.y());
        EXPECT_EQ(sampleAt(geometry, c.position), c.want);
    }
    // Without samples there is no nearest one, and the answer must be none rather than index 0.
    EXPECT_EQ(sampleAt(timelineGeometry(Timeline{}, kSize), QPointF(300, 200)), std::nullopt);
}

TEST(TimelinePlotTest, ASamplesTextListsTheReadingsItHasAndNothingElse) {
    // The second clock has no band, so its text has no brackets. The order of the lines is fixed
    // and not that of the calls: power is set last here but is told before the other processes.
    Timeline timeline{"IOPS",
                      {At(0).clock(3900, 3800, 4020).cpu(61.3),
                       At(7.25).rate(16480).clock(3640).cpu(96).busy(40.1).steal(0.5).watts(45.2)}};
    EXPECT_EQ(sampleDescription(timeline, 0).toStdString(),
              "At 0.00 s\nCPU clock: 3.90 GHz (3.80 to 4.02)\nCPU: 61.3 °C");
    EXPECT_EQ(sampleDescription(timeline, 1).toStdString(),
              "At 7.25 s\nRate: 16480 IOPS\nCPU clock: 3.64 GHz\nCPU: 96.0 °C\nPower: 45.2 W\n"
              "Other processes: 40.1 %\nSteal: 0.5 %");
    // Index 2 is one past the end and must give an empty text, not a read outside the samples.
    EXPECT_TRUE(sampleDescription(timeline, 2).isEmpty());
}

TEST(TimelinePlotTest, TheSummaryNamesTheSamplesAndEachChannelsRange) {
    // The rate falls over time, yet its range is told lowest first, and the first sample, which
    // has none, does not count as zero.
    Timeline timeline{"units/s", {At(0).cpu(60), At(0.25).rate(1500).cpu(70), At(15).rate(900).cpu(90)}};
    const std::string summary = timelineSummary(BenchmarkID::cpuFloating, timeline).toStdString();
    EXPECT_EQ(
        summary,
        "CPU Multi-Core: 3 samples over 15.0 s. Rate 900 units/s to 1500 units/s. CPU 60.0 °C to 90.0 °C. "
        "Arrow keys move between the samples.");
    EXPECT_EQ(timelineName(BenchmarkID::cpuFloating).toStdString(), "CPU Multi-Core over time");
    // With nothing to walk through, the hint about the arrow keys is left out too.
    EXPECT_EQ(timelineSummary(BenchmarkID::ssdRandom, Timeline{}).toStdString(),
              "SSD Random: no readings were kept over time.");
}

}  // namespace
}  // namespace tallyforge::app
