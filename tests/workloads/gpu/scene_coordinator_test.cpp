#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "model/text_rules.h"
#include "platform/counters_board.h"
#include "platform/unit_timings.h"
#include "platform/uuid.h"
#include "workloads/gpu/scene_coordinator.h"

namespace tallyforge::gpu {
namespace {

// A target that records every frame's draws; frames can be refused or left without an image.
class FakeTarget final : public SceneTarget {
public:
    std::optional<SceneExtent> acquire() override {
        ++acquired;
        if (noImage) return std::nullopt;
        return extent;
    }
    std::optional<std::string> render(std::span<const SceneUniforms> draws) override {
        if (refuse) return std::string("the frame could not be submitted");
        frames.emplace_back(draws.begin(), draws.end());
        return std::nullopt;
    }
    SceneExtent extent{1600, 900};
    bool noImage = false;
    bool refuse = false;
    int acquired = 0;
    std::vector<std::vector<SceneUniforms>> frames;
};

// Wall time read from a script: each frame reads the clock twice, at its start and after its
// completion.
class ScriptedClock {
public:
    // Frame i (from 1) starts at start(i) and completes at end(i).
    void frame(double start, double end) {
        times_.push_back(start);
        times_.push_back(end);
    }
    // A display frame that draws nothing reads the clock once.
    void at(double time) { times_.push_back(time); }
    MetalBenchmarkSceneCoordinator::WallClock function() {
        return [this] { return at_ < times_.size() ? times_[at_++] : times_.back(); };
    }

private:
    std::vector<double> times_;
    std::size_t at_ = 0;
};

struct Fixture {
    explicit Fixture(double seconds, int workload = 1)
        : coordinator(
              {makeUuidV4(), seconds, workload},
              [this](const VisualBenchmarkLiveStats& stats) { reports.push_back(stats); },
              [this](const BenchmarkOutcome& o) { outcomes.push_back(o); }, clock.function()) {
        coordinator.attach(&target);
    }
    ScriptedClock clock;
    FakeTarget target;
    std::vector<VisualBenchmarkLiveStats> reports;
    std::vector<BenchmarkOutcome> outcomes;
    MetalBenchmarkSceneCoordinator coordinator;
};

TEST(SceneOutcome, TheWorkedExample) {
    // 1600 x 900, 600 frames of 3 draws in 10 s: 60 FPS and 259.2 MPix/s.
    const BenchmarkOutcome o = sceneOutcome(600, 3, 1600.0 * 900 * 1800, 10.0, 60.0, 55.0, 70.0);
    EXPECT_EQ(o.status, OutcomeStatus::ok);
    EXPECT_NEAR(o.score, 60 * 155.0 + 259.2 * 8.0, 1e-9);
    EXPECT_EQ(o.primary, (MeasurementLine{"Scene", "60.0", "FPS"}));
    EXPECT_EQ(o.secondary, (MeasurementLine{"Min/Max", "55.0 / 70.0", "FPS"}));
    EXPECT_DOUBLE_EQ(o.duration, 10.0);
    EXPECT_EQ(o.detail, "Vulkan fly-through with 600 visible frames and 3x workload per frame.");
    EXPECT_EQ(sceneOutcome(600, 3, 1, 10.0, 60.0, 55.0, 70.0, SceneFrames::offScreen).detail,
              "Vulkan fly-through with 600 off-screen frames and 3x workload per frame.");
}

TEST(SceneCoordinator, SixHundredFramesInTenSecondsCompleteOnTheFirstFramePastTheTarget) {
    Fixture f(10.0, 1);
    const double period = 1.0 / 60;
    // Frame 1 starts at 0; every later frame starts a short gap after the previous one ended.
    // Frame 2's gap is tiny, and the gaps are no frame's rate: the periods are (start to start).
    for (int i = 1; i <= 605; ++i) {
        double gap = 0.004;
        if (i == 2) gap = 0.0001;
        if (i == 10) gap = 0.002;
        if (i == 20) gap = 0.008;
        const double start = i == 1 ? 0.0 : (i - 1) * period + gap;
        f.clock.frame(start, i * period);
    }
    for (int i = 0; i < 605; ++i) f.coordinator.draw();

    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(f.coordinator.frames(), 600);
    EXPECT_EQ(f.target.frames.size(), 600u);  // later calls draw nothing
    EXPECT_TRUE(f.coordinator.paused());
    const BenchmarkOutcome& o = f.outcomes.front();
    EXPECT_NEAR(o.duration, 10.0, 1e-9);
    EXPECT_NEAR(o.score, 60 * 155.0 + 259.2 * 8.0, 1e-6);
    EXPECT_EQ(o.primary.value, "60.0");
    // Slowest: frame 19, from 18p + 4 ms to 19p + 8 ms; fastest: frame 20, from there to 20p + 4 ms.
    EXPECT_EQ(o.secondary->value, "48.4 / 78.9");
    EXPECT_EQ(o.detail, "Vulkan fly-through with 600 visible frames and 3x workload per frame.");

    // Live reports: none before 0.25 s, then never closer than 0.25 s.
    ASSERT_FALSE(f.reports.empty());
    EXPECT_GE(f.reports.front().frames * period, 0.25 - 1e-9);
    for (std::size_t i = 1; i < f.reports.size(); ++i) {
        EXPECT_GE((f.reports[i].frames - f.reports[i - 1].frames) * period, 0.25 - 1e-9);
    }
    EXPECT_NEAR(static_cast<double>(f.reports.size()), 10.0 / 0.25, 1.0);
}

TEST(SceneCoordinator, AReportBeforeTheThirdFrameShowsTheAverageAsMinimumAndMaximum) {
    Fixture f(10.0, 1);
    f.clock.frame(100.0, 100.3);  // slow first frame: a report at once
    f.clock.frame(100.31, 100.6);
    f.coordinator.draw();
    f.coordinator.draw();
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_EQ(f.reports[0].frames, 1);
    EXPECT_NEAR(f.reports[0].averageFPS, 1 / 0.3, 1e-9);
    EXPECT_EQ(f.reports[0].minFPS, f.reports[0].averageFPS);
    EXPECT_EQ(f.reports[0].maxFPS, f.reports[0].averageFPS);
    EXPECT_EQ(f.reports[1].minFPS, f.reports[1].averageFPS);
}

struct WorkloadCase {
    int workload;
    int draws;
    std::string detailEnd;
};

class SceneWorkload : public ::testing::TestWithParam<WorkloadCase> {};

TEST_P(SceneWorkload, DrawsPerFrameAndUniforms) {
    const WorkloadCase c = GetParam();
    Fixture f(0.5, c.workload);
    f.target.extent = {1000, 1};  // a height of 1 or less counts as 1
    f.clock.frame(50.0, 50.1);
    f.clock.frame(50.2, 50.6);
    f.coordinator.draw();
    f.coordinator.draw();
    ASSERT_EQ(f.target.frames.size(), 2u);
    const auto& second = f.target.frames[1];
    ASSERT_EQ(static_cast<int>(second.size()), c.draws);
    for (int k = 0; k < c.draws; ++k) {
        // Single precision: the float of k times 0.021 plus the float of the elapsed time.
        EXPECT_EQ(second[k].time, static_cast<float>(k) * 0.021f + static_cast<float>(50.2 - 50.0)) << k;
        EXPECT_EQ(second[k].aspect, 1000.0f);
        EXPECT_EQ(second[k].detail, static_cast<float>(c.workload));
        EXPECT_EQ(second[k].mode, static_cast<float>(k));
    }
    EXPECT_EQ(f.target.frames[0][0].time, 0.0f);
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_TRUE(f.outcomes[0].detail.ends_with(c.detailEnd)) << f.outcomes[0].detail;
}

INSTANTIATE_TEST_SUITE_P(Workloads, SceneWorkload,
                         ::testing::Values(WorkloadCase{0, 1, "and 1x workload per frame."},
                                           WorkloadCase{-3, 1, "and 1x workload per frame."},
                                           WorkloadCase{2, 6, "and 6x workload per frame."},
                                           WorkloadCase{4, 12, "and 12x workload per frame."}));

TEST(SceneCoordinator, FramesWithoutAnImageOrThatFailAreNotCounted) {
    Fixture f(10.0, 1);
    f.target.noImage = true;
    f.coordinator.draw();  // reads no clock
    f.target.noImage = false;
    f.target.refuse = true;
    f.clock.frame(1.0, 1.0);
    f.coordinator.draw();
    EXPECT_EQ(f.coordinator.frames(), 0);
    EXPECT_TRUE(f.coordinator.lastError().has_value());
    f.target.refuse = false;
    f.clock.frame(1.1, 1.2);
    f.coordinator.draw();
    EXPECT_EQ(f.coordinator.frames(), 1);
    EXPECT_FALSE(f.coordinator.lastError().has_value());
}

TEST(SceneCoordinator, WithoutATargetNothingIsDrawnOrReported) {
    Fixture f(0.0, 1);
    f.coordinator.attach(nullptr);
    f.clock.frame(1.0, 2.0);
    f.coordinator.draw();
    EXPECT_TRUE(f.outcomes.empty());
    EXPECT_TRUE(f.reports.empty());
}

TEST(SceneCoordinator, ANewRequestResetsTheCountersButNotThePause) {
    Fixture f(0.1, 1);
    f.clock.frame(1.0, 1.2);
    f.coordinator.draw();
    ASSERT_TRUE(f.coordinator.finished());
    const VisualBenchmarkRequest same = f.coordinator.request();
    f.coordinator.update(same);
    EXPECT_TRUE(f.coordinator.finished());
    f.coordinator.update({makeUuidV4(), 0.1, 1});
    EXPECT_FALSE(f.coordinator.finished());
    EXPECT_EQ(f.coordinator.frames(), 0);
    EXPECT_TRUE(f.coordinator.paused());
    f.clock.frame(5.0, 5.3);
    f.coordinator.draw();  // a caller that draws anyway gets a fresh run
    ASSERT_EQ(f.outcomes.size(), 2u);
    EXPECT_NEAR(f.outcomes[1].duration, 0.3, 1e-9);
}

// A run on a scripted clock: frames of 2 ms at 100 a second, 3 draws each, for 10 s at 960 x 540,
// with one thing changed per case. The expectations are worked out by hand from the script.
struct ScriptedRun {
    const char* name;
    double stallAt = -1;     // the frame starting here starts 0.5 s late, and so do all after it
    double resizeAt = -1;    // frames starting here or later draw at 1920 x 1200
    double hiddenFrom = -1;  // from here the window is not exposed: display frames draw nothing
    std::int64_t frames;
    double pixels;  // width x height x draws over the drawn frames
    double duration;
    const char* range;  // Min/Max
};

class SceneFigures : public ::testing::TestWithParam<ScriptedRun> {};

TEST_P(SceneFigures, RatesBracketTheAverageAndPixelsAreWhatWasDrawn) {
    const ScriptedRun& c = GetParam();
    Fixture f(10.0, 1);
    for (int i = 0; f.outcomes.empty() && i < 5000; ++i) {
        double start = i * 0.01;
        if (c.stallAt >= 0 && start >= c.stallAt) start += 0.5;
        if (c.hiddenFrom >= 0 && start >= c.hiddenFrom) {
            f.clock.at(start);
            f.coordinator.idle();
            continue;
        }
        f.target.extent =
            c.resizeAt >= 0 && start >= c.resizeAt ? SceneExtent{1920, 1200} : SceneExtent{960, 540};
        f.clock.frame(start, start + 0.002);
        f.coordinator.draw();
    }
    ASSERT_EQ(f.outcomes.size(), 1u);
    const BenchmarkOutcome& o = f.outcomes.front();
    EXPECT_EQ(f.coordinator.frames(), c.frames);
    EXPECT_EQ(static_cast<std::int64_t>(f.target.frames.size()), c.frames);
    EXPECT_NEAR(o.duration, c.duration, 1e-9);
    const double average = static_cast<double>(c.frames) / c.duration;
    EXPECT_EQ(o.primary.value, BenchmarkRunner::format(average, 1));
    EXPECT_EQ(o.secondary->value, c.range);
    EXPECT_NEAR(o.score, average * 155.0 + c.pixels / c.duration / 1e6 * 8.0, 1e-6);
    EXPECT_EQ(o.detail, "Vulkan fly-through with " + std::to_string(c.frames) +
                            " visible frames and 3x workload per frame.");
    // Every live report too: min <= average <= max.
    for (const VisualBenchmarkLiveStats& r : f.reports) {
        EXPECT_LE(r.minFPS, r.averageFPS) << r.frames;
        EXPECT_GE(r.maxFPS, r.averageFPS) << r.frames;
    }
}

constexpr double small = 960.0 * 540 * 3;
constexpr double large = 1920.0 * 1200 * 3;

INSTANTIATE_TEST_SUITE_P(
    Runs, SceneFigures,
    ::testing::Values(
        // Frame 1001 (start 10.000) is the first to end past 10 s; every period is 10 ms, and the
        // average (1001 / 10.002) is a little above: it is the top of the range.
        ScriptedRun{.name = "steady",
                    .frames = 1001,
                    .pixels = 1001 * small,
                    .duration = 10.002,
                    .range = "100.0 / 100.1"},
        // Frame 501 starts at 5.5 instead of 5.0: one period of 0.51 s, fifty frames fewer.
        ScriptedRun{.name = "stall",
                    .stallAt = 5.0,
                    .frames = 951,
                    .pixels = 951 * small,
                    .duration = 10.002,
                    .range = "2.0 / 100.0"},
        // 950 frames at 960 x 540, the last 51 at 1920 x 1200 (not 1001 at the finish size).
        ScriptedRun{.name = "resizeBeforeTheFinish",
                    .resizeAt = 9.495,
                    .frames = 1001,
                    .pixels = 950 * small + 51 * large,
                    .duration = 10.002,
                    .range = "100.0 / 100.1"},
        // 300 frames, then the window is hidden: nothing drawn or counted, the run ends on time.
        ScriptedRun{.name = "hiddenAfterThreeSeconds",
                    .hiddenFrom = 2.995,
                    .frames = 300,
                    .pixels = 300 * small,
                    .duration = 10.0,
                    .range = "30.0 / 100.0"}),
    [](const ::testing::TestParamInfo<ScriptedRun>& info) { return std::string(info.param.name); });

TEST(SceneCoordinator, AFrameThatDrawsNothingBreaksTheChainOfPeriods) {
    // Hidden between two frames: the gap is no frame's period.
    Fixture f(60.0, 1);
    for (double start : {0.0, 0.01, 0.02, 0.03}) {
        f.clock.frame(start, start + 0.001);
        f.coordinator.draw();
    }
    f.clock.at(2.0);
    f.coordinator.idle();
    for (double start : {4.0, 4.01, 4.02}) {
        f.clock.frame(start, start + 0.001);
        f.coordinator.draw();
    }
    f.clock.at(4.3);
    f.coordinator.idle();  // reports
    ASSERT_FALSE(f.reports.empty());
    EXPECT_NEAR(f.reports.back().maxFPS, 100.0, 1e-6);
    EXPECT_NEAR(f.reports.back().minFPS, f.reports.back().averageFPS, 1e-9) << "7 frames in 4.3 s";
}

// The frames a request asks to be told of: every counted frame on the board, inside one span from
// the first frame to the finish, and every period the slowest and fastest rates count in the
// request's "frame" series (the first two frames' are left out, as for those rates).
TEST(SceneCoordinator, ARequestsBoardAndTimingsHearEveryCountedFrame) {
    auto board = std::make_shared<CountersBoard>(2);
    auto timings = std::make_shared<UnitTimings>();
    std::vector<bool> spans;
    board->setSpanListener([&spans](bool began) { spans.push_back(began); });
    ScriptedClock clock;
    std::vector<BenchmarkOutcome> outcomes;
    MetalBenchmarkSceneCoordinator coordinator(
        {makeUuidV4(), 1.0, 1, board, timings}, {}, [&](const BenchmarkOutcome& o) { outcomes.push_back(o); },
        clock.function());
    FakeTarget target;
    target.refuse = true;  // the first display frame fails: not counted, not timed
    coordinator.attach(&target);
    clock.frame(0.0, 0.01);
    coordinator.draw();
    target.refuse = false;
    // Frames every 0.1 s but one of 0.3 s, until past 1 s.
    const std::vector<double> starts{0.1, 0.2, 0.3, 0.6, 0.7, 0.8, 0.9, 1.0};
    for (double start : starts) clock.frame(start, start + 0.05);
    for (std::size_t i = 0; i < starts.size(); ++i) coordinator.draw();

    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(spans, (std::vector<bool>{true, false}));
    EXPECT_EQ(board->totals().items, 8);
    ASSERT_EQ(timings->series().size(), 1U);
    const UnitTimingSeries& frames = timings->series()[0];
    EXPECT_EQ(frames.name, "frame");
    EXPECT_EQ(frames.kind, UnitTimingKind::shownFrame);
    // Periods of frames 2 .. 7 (0.1 s each but one of 0.3 s): six.
    ASSERT_EQ(frames.perWorker[0].count(), 6U);
    EXPECT_NEAR(static_cast<double>(*frames.perWorker[0].largest()), 0.3e9, 1e3);
    EXPECT_NEAR(static_cast<double>(*frames.perWorker[0].smallest()), 0.1e9, 1e3);
}

}  // namespace
}  // namespace tallyforge::gpu
