#include "workloads/gpu/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tallyforge::gpu {
namespace {

using Clock = FramePacer::Clock;

Clock::time_point at(double milliseconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(milliseconds)));
}

struct Loop {
    double framesPerSecond = 120;
    double drawMs = 0.5;
    double timerLateMs = 0.3;  // how long after its whole milliseconds the timer fires
    double stallAtMs = -1;     // the first frame from then takes stallMs more
    double stallMs = 0;
};

// The window's frame loop on a simulated clock: a whole-millisecond timer set to the pacer's wait,
// firing a little late; a frame that fires early is put off. Returns when each frame started.
std::vector<double> frameStarts(const Loop& loop, double seconds) {
    FramePacer pacer(loop.framesPerSecond);
    std::vector<double> starts;
    double t = 0;
    bool stalled = false;
    while (t < seconds * 1000) {
        if (pacer.wait(at(t)) == Clock::duration::zero()) {
            pacer.started(at(t));
            starts.push_back(t);
            t += loop.drawMs;
            if (!stalled && loop.stallAtMs >= 0 && t >= loop.stallAtMs) {
                t += loop.stallMs;
                stalled = true;
            }
        }
        t += pacer.waitMilliseconds(at(t)) + loop.timerLateMs;
    }
    return starts;
}

double shortestGap(const std::vector<double>& starts) {
    double shortest = 1e9;
    for (std::size_t i = 1; i < starts.size(); ++i) shortest = std::min(shortest, starts[i] - starts[i - 1]);
    return shortest;
}

TEST(FramePacer, HoldsTheRateThroughAWholeMillisecondTimerThatFiresLate) {
    // 1000 / 120 is 8.33 ms: waiting a whole period from each frame falls behind by the timer's
    // rounding and lateness; cutting the wait to 8 ms would run at 125 frames a second.
    for (const double late : {0.0, 0.3, 2.0}) {
        const std::vector<double> starts = frameStarts({.timerLateMs = late}, 10);
        EXPECT_NEAR(static_cast<double>(starts.size()), 1200, 1) << late;
        EXPECT_GE(shortestGap(starts), 1000 / 120.0 / 2 - 1e-6) << late;
    }
}

TEST(FramePacer, ADeviceSlowerThanTheCapDrawsBackToBack) {
    const std::vector<double> starts = frameStarts({.drawMs = 12, .timerLateMs = 0.3}, 10);
    EXPECT_NEAR(static_cast<double>(starts.size()), 10000 / 12.3, 1);
}

TEST(FramePacer, AStallIsNotMadeUpAfterwards) {
    const std::vector<double> starts = frameStarts({.stallAtMs = 5000, .stallMs = 100}, 10);
    const auto after = std::find_if(starts.begin(), starts.end(), [](double t) { return t > 5100; });
    ASSERT_NE(after, starts.end());
    // The next frame half a period after, then the grid: 13 frames in the 100 ms after the stall,
    // not the 12 missed on top, and never two frames at once (which would read as thousands of
    // frames a second between them).
    const auto within = std::count_if(after, starts.end(), [&](double t) { return t < *after + 100; });
    EXPECT_LE(within, 13);
    EXPECT_GE(shortestGap(starts), 1000 / 120.0 / 2 - 1e-6);
    EXPECT_NEAR(static_cast<double>(starts.size()), 1200 - 12, 2);
}

TEST(FramePacer, NoRateMeansNoWait) {
    FramePacer pacer(0);
    pacer.started(at(0));
    pacer.started(at(0.1));
    EXPECT_EQ(pacer.wait(at(0.1)), Clock::duration::zero());
    EXPECT_EQ(pacer.waitMilliseconds(at(0.1)), 0);
}

}  // namespace
}  // namespace tallyforge::gpu
