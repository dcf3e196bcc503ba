#include "workloads/cpu/cine_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/text_rules.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr double kLightY = 0.7231525855999694;

bool sanitized() {
    const char* flag = std::getenv("TALLYFORGE_SANITIZED");
    return flag != nullptr && std::string(flag) == "1";
}

// Every part at the same distance everywhere; sphere or ground nearer by a hair when asked.
class ConstantScene : public SceneModel {
public:
    ConstantScene(double distance, SceneMaterial nearer) : distance_(distance), nearer_(nearer) {}
    ScenePartDistances parts(const Vec3&) const override {
        const double other = distance_ + 1.0;
        if (nearer_ == SceneMaterial::sphere) return {distance_, other, other};
        return {other, distance_, other};
    }

private:
    double distance_;
    SceneMaterial nearer_;
};

// A floor at y = -1 (and, for a corridor, a ceiling at y = +1) made of one part.
class PlaneScene : public SceneModel {
public:
    PlaneScene(SceneMaterial material, bool ceiling) : material_(material), ceiling_(ceiling) {}
    ScenePartDistances parts(const Vec3& p) const override {
        const double plane = ceiling_ ? std::min(p.y + 1, 1 - p.y) : p.y + 1;
        if (material_ == SceneMaterial::sphere) return {plane, 100, 100};
        return {100, plane, 100};
    }

private:
    SceneMaterial material_;
    bool ceiling_;
};

struct MarchCase {
    const char* name;
    double distance;
    int evaluations;
    double t;
    bool escaped;
};

void PrintTo(const MarchCase& c, std::ostream* os) {
    *os << c.name;
}

class MarchTest : public ::testing::TestWithParam<MarchCase> {};

// The step is taken after every evaluation, including the one that hits, and the far limit is
// tested on the advanced t.
TEST_P(MarchTest, StepsCountsAndEnds) {
    const MarchCase& c = GetParam();
    const MarchResult r = marchScene({0, 0, 0}, {0, 0, -1}, ConstantScene(c.distance, SceneMaterial::ground));
    EXPECT_EQ(r.evaluations, c.evaluations);
    EXPECT_NEAR(r.t, c.t, 1e-12);
    EXPECT_EQ(r.escaped, c.escaped);
}

INSTANTIATE_TEST_SUITE_P(
    CineTile, MarchTest,
    ::testing::Values(
        // A hit on the first evaluation still advances by the minimum step.
        MarchCase{"HitAtOnce", 0.001, 1, 0.006, false}, MarchCase{"InsideGeometry", -0.5, 1, 0.006, false},
        // Exactly at the threshold is not a hit; minimum steps until the evaluations run out.
        MarchCase{"AtThreshold", 0.004, 42, 42 * 0.006, false},
        // Never reaching the threshold inside 42 evaluations still counts as a hit.
        MarchCase{"RunsOut", 0.01, 42, 42 * 0.0072, false},
        MarchCase{"RunsOutShortOfFar", 0.2, 42, 42 * 0.144, false},
        // 12 steps of 0.72 pass 8.5.
        MarchCase{"Escapes", 1.0, 12, 12 * 0.72, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CineTileMarch, MaterialOfTheLastEvaluation) {
    EXPECT_EQ(marchScene({0, 0, 0}, {0, 0, -1}, ConstantScene(0.001, SceneMaterial::sphere)).material,
              SceneMaterial::sphere);
    EXPECT_EQ(marchScene({0, 0, 0}, {0, 0, -1}, ConstantScene(0.001, SceneMaterial::ground)).material,
              SceneMaterial::ground);

    // A tie between sphere and ground goes to the ground.
    class Tie : public SceneModel {
        ScenePartDistances parts(const Vec3&) const override { return {0.5, 0.5, -1}; }
    };
    EXPECT_EQ(marchScene({0, 0, 0}, {0, 0, -1}, Tie()).material, SceneMaterial::ground);
}

TEST(CineTileMarch, HitOnAPlaneLiesJustPastTheSurface) {
    const MarchResult r = marchScene({0, 0, 0}, {0, -1, 0}, PlaneScene(SceneMaterial::ground, false));
    EXPECT_FALSE(r.escaped);
    EXPECT_GT(r.t, 1.0);
    EXPECT_LT(r.t, 1.0 + 0.006 + 1e-12);
}

TEST(CineTileShading, MissGetsAmbientPlusSky) {
    const ConstantScene empty(1.0, SceneMaterial::ground);
    // Level or downward: the sky term is not lifted.
    for (const Vec3 d : {Vec3{0, 0, -1}, Vec3{0.6, -0.8, 0}}) {
        const Rgb c = traceSample({0, 0, 0}, d, empty);
        EXPECT_DOUBLE_EQ(c.r, 0.06);
        EXPECT_DOUBLE_EQ(c.g, 0.11);
        EXPECT_DOUBLE_EQ(c.b, 0.16);
    }
    // Upward: lifted by 1 + 2 d.y.
    const Rgb up = traceSample({0, 0, 0}, {0, 0.6, -0.8}, empty);
    EXPECT_DOUBLE_EQ(up.r, 0.04 + 0.02 * 2.2);
    EXPECT_DOUBLE_EQ(up.g, 0.06 + 0.05 * 2.2);
    EXPECT_DOUBLE_EQ(up.b, 0.08 + 0.08 * 2.2);
}

class BounceTest : public ::testing::TestWithParam<SceneMaterial> {};

// Straight down onto a floor: normal (0, 1, 0), no rim, the ray reflects straight up and escapes
// with throughput 0.46 and the sky lifted threefold.
TEST_P(BounceTest, OneBounceThenSky) {
    const Rgb albedo = GetParam() == SceneMaterial::sphere ? Rgb{0.12, 0.72, 0.8} : Rgb{0.82, 0.55, 0.24};
    const Rgb c = traceSample({0, 0, 0}, {0, -1, 0}, PlaneScene(GetParam(), false));
    EXPECT_NEAR(c.r, 0.04 + albedo.r * kLightY + 0.06 + 0.46 * 0.02 * 3, 1e-12);
    EXPECT_NEAR(c.g, 0.06 + albedo.g * kLightY + 0.09 + 0.46 * 0.05 * 3, 1e-12);
    EXPECT_NEAR(c.b, 0.08 + albedo.b * kLightY + 0.10 + 0.46 * 0.08 * 3, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(CineTile, BounceTest,
                         ::testing::Values(SceneMaterial::sphere, SceneMaterial::ground),
                         [](const auto& info) {
                             return std::string(info.param == SceneMaterial::sphere ? "Sphere" : "Ground");
                         });

// Floor, ceiling, floor: three hits and no sky. The ceiling faces away from the light; the second
// reflection uses the normal bent by 0.012, so the last ray comes down at a slant with a small rim.
TEST(CineTileShading, ThreeBouncesEndWithoutSky) {
    const Rgb c = traceSample({0, 0, 0}, {0, -1, 0}, PlaneScene(SceneMaterial::ground, true));
    const double bentY = -0.988;
    const double slantY = 1 - 2 * bentY * bentY;  // y of the direction after the ceiling
    const double rim = (1 - std::fabs(slantY)) * (1 - std::fabs(slantY));
    const double w3 = 0.46 * 0.46;
    EXPECT_NEAR(c.r, 0.04 + (0.82 * kLightY + 0.06) + 0.46 * 0.06 + w3 * (0.82 * kLightY + 0.06 + rim * 0.18),
                1e-9);
    EXPECT_NEAR(c.g, 0.06 + (0.55 * kLightY + 0.09) + 0.46 * 0.09 + w3 * (0.55 * kLightY + 0.09 + rim * 0.6),
                1e-9);
    EXPECT_NEAR(c.b, 0.08 + (0.24 * kLightY + 0.10) + 0.46 * 0.10 + w3 * (0.24 * kLightY + 0.10 + rim * 0.65),
                1e-9);
}

TEST(CineTileScene, DistanceIsTheNearestPart) {
    // At the origin: sphere -0.86, ground 0.85 + 0.025, slabs -0.87.
    const ScenePartDistances origin = scenePartDistances({0, 0, 0});
    EXPECT_DOUBLE_EQ(origin.sphere, -0.86);
    EXPECT_DOUBLE_EQ(origin.ground, 0.875);
    EXPECT_NEAR(origin.slabs, -0.87, 1e-15);
    EXPECT_DOUBLE_EQ(sceneDistance({0, 0, 0}), origin.slabs);

    const Vec3 p{0.3, -0.2, 1.7};
    const ScenePartDistances d = scenePartDistances(p);
    EXPECT_NEAR(d.sphere, std::sqrt(0.09 + 0.04 + 2.89) - 0.86, 1e-15);
    EXPECT_NEAR(d.ground, -0.2 + 0.85 + 0.025 * std::sin(1.26) + 0.025 * std::cos(6.29), 1e-15);
    EXPECT_NEAR(d.slabs, std::max(std::fabs(std::sin(0.63)), std::fabs(std::sin(3.57))) - 0.92 + 0.05, 1e-15);
    EXPECT_DOUBLE_EQ(sceneDistance(p), std::min(d.slabs, std::min(d.ground, d.sphere)));
}

TEST(CineTilePrimaryRay, RowZeroLooksDownAndTheLastRowUp) {
    const Vec3 first = cinePrimaryRay(0, 0, 0);
    const double length = std::sqrt(1.96 + 1 + 3.61);
    EXPECT_DOUBLE_EQ(first.x, -1.4 / length);
    EXPECT_DOUBLE_EQ(first.y, -1.0 / length);
    EXPECT_DOUBLE_EQ(first.z, -1.9 / length);

    const Vec3 last = cinePrimaryRay(959, 539, 3);
    EXPECT_GT(last.y, 0.0);
    EXPECT_GT(last.x, 0.0);
    EXPECT_NEAR(last.x * last.x + last.y * last.y + last.z * last.z, 1.0, 1e-15);
    // Sample 3 is offset by (0.93, 1.41) pixels.
    const double u = (0.93 + 959) / 960;
    const double v = (1.41 + 539) / 540;
    const double a = (u - 0.5) * 2 * 1.4;
    const double b = (v - 0.5) * 2;
    EXPECT_NEAR(last.x, a / std::sqrt(a * a + b * b + 3.61), 1e-15);
    EXPECT_NEAR(last.y, b / std::sqrt(a * a + b * b + 3.61), 1e-15);
}

// Reference pixels of the full frame from an independent transcription of the renderer; every
// channel lies at least 0.03 from a rounding edge, so last-bit libm differences cannot move them.
TEST(CineTilePixel, MatchesReferencePixels) {
    struct Case {
        int column, row;
        std::uint32_t pixel;
    };
    const Case cases[] = {{0, 0, 0xFFEEDDB9},    {959, 0, 0xFFEEDDB9},   {480, 270, 0xFFEBD3AC},
                          {0, 539, 0xFFEEDDB9},  {959, 539, 0xFFEEDDB8}, {123, 45, 0xFFEDD8B2},
                          {700, 400, 0xFFECD4AD}};
    for (const Case& c : cases) {
        EXPECT_EQ(renderCinePixel(c.column, c.row), c.pixel) << c.column << "," << c.row;
    }
}

TEST(CineTileFrame, AStopSkipsTheRowsNotYetBegun) {
    constexpr int width = 48, height = 27;
    std::vector<std::uint32_t> pixels(std::size_t{width} * height, 0);
    std::stop_source source;
    source.request_stop();
    renderCineFrame(pixels, width, height, 2, source.get_token());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), width * height) << "no row after the stop";
}

TEST(CineTileFrame, RowsLandAtRowTimesWidthOnAnyThreadCount) {
    constexpr int width = 48, height = 27;
    std::vector<std::uint32_t> many(std::size_t{width} * height, 0), one(std::size_t{width} * height, 0);
    const std::uint32_t hashMany = renderCineFrame(many, width, height, 4);
    const std::uint32_t hashOne = renderCineFrame(one, width, height, 1);
    EXPECT_EQ(many, one);
    EXPECT_EQ(hashMany, hashOne);
    EXPECT_EQ(hashMany, cineFrameHash(many));

    int asymmetric = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; column += 5) {
            const std::uint32_t expected = renderCinePixel(column, row, width, height);
            ASSERT_EQ(many[row * width + column], expected) << column << "," << row;
            asymmetric += expected != renderCinePixel(column, height - 1 - row, width, height);
        }
    }
    EXPECT_GT(asymmetric, 0) << "a vertically flipped frame would pass unnoticed";
    for (std::uint32_t pixel : many) ASSERT_EQ(pixel >> 24, 0xFFu);
}

TEST(CineTileFrame, HashTakesEvery997thPixel) {
    std::vector<std::uint32_t> pixels(2000);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i);
    EXPECT_EQ(cineFrameHash(pixels), 0x34B76F54u);  // pixels 0, 997 and 1994
    EXPECT_EQ(cineFrameHash(std::span<const std::uint32_t>(pixels).first(997)), 1013904223u);
}

// The row-by-row hash must equal the sequential one for any frame shape: rows that hold no sampled
// pixel, several, or a sample on their first or last pixel.
TEST(CineTileFrame, RowTermsAddUpToTheFrameHash) {
    struct Shape {
        int width, height;
    };
    for (const Shape shape :
         {Shape{960, 540}, Shape{997, 3}, Shape{998, 4}, Shape{32, 18}, Shape{1, 2000}, Shape{5000, 1}}) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(shape.width) * shape.height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
        const CineRowHasher hasher(shape.width, shape.height);
        std::uint32_t sum = 0;
        for (int row = shape.height - 1; row >= 0; --row) {  // any order
            sum += hasher.term(row, std::span<const std::uint32_t>(pixels).subspan(
                                        static_cast<std::size_t>(row) * shape.width, shape.width));
        }
        EXPECT_EQ(sum, cineFrameHash(pixels)) << shape.width << " x " << shape.height;
    }
}

class CineTileRun : public ::testing::Test {
protected:
    static constexpr int kWidth = 32, kHeight = 18;
    CineTileSettings settings(double target) const {
        CineTileSettings s;
        s.targetSeconds = target;
        s.width = kWidth;
        s.height = kHeight;
        return s;
    }
    static std::uint32_t oneFrameHash() {
        std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
        return renderCineFrame(pixels, kWidth, kHeight, 1);
    }
    static std::int64_t frames(const BenchmarkOutcome& outcome) {
        return std::stoll(outcome.secondary->value);
    }
};

TEST_F(CineTileRun, StopBeforeTheCallStillRendersOneFrame) {
    std::stop_source source;
    source.request_stop();
    // A renderer that ignored the stop would run the whole target and fail the duration check.
    const BenchmarkOutcome outcome = runCineTile(source.get_token(), settings(5));

    EXPECT_EQ(outcome.status, OutcomeStatus::ok);
    ASSERT_TRUE(outcome.secondary.has_value());
    EXPECT_EQ(*outcome.secondary, (MeasurementLine{"Frames", "1", ""}));
    EXPECT_GT(outcome.duration, 0.0);
    EXPECT_LT(outcome.duration, 5.0);
    const double rate = static_cast<double>(kWidth * kHeight * 4) / outcome.duration / 1e6;
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Renderer", format(rate, 2), "MPix/s"}));
    EXPECT_DOUBLE_EQ(outcome.score, rate * 2650.0);
    EXPECT_GT(outcome.score, 0.0);
    EXPECT_EQ(outcome.detail,
              "Sustained CPU tile render at 32x18, checksum " + checksumText(oneFrameHash()) + ".");
}

// Every frame hashes the same, so the checksum is the hash after an odd count and 0 after an even one.
TEST_F(CineTileRun, ChecksumFollowsTheParityOfTheFrameCount) {
    const std::string hash = checksumText(oneFrameHash());
    // Targets of one to three frames' time at the pace of the previous run, so that a machine that
    // grows busier (other tests start beside this one) still sees several counts. One thread: on
    // several, a stalled row of the first frame (always counted) can end it after later frames and
    // past the target, and the time bound below would not hold.
    const auto oneThread = [&](double target) {
        CineTileSettings s = settings(target);
        s.threads = 1;
        return s;
    };
    double frameSeconds = runCineTile({}, oneThread(0.0)).duration;
    std::set<bool> parities;
    std::string counts;
    for (int attempt = 0; attempt < 40 && parities.size() < 2; ++attempt) {
        const double target = std::max(sanitized() ? 0.01 : 0.02, 1.5 * frameSeconds) * (1 + attempt % 3);
        const BenchmarkOutcome outcome = runCineTile({}, oneThread(target));
        const std::int64_t n = frames(outcome);
        ASSERT_GE(n, 1);
        // The time ends with the last frame completed inside the span; only a first frame that
        // took longer than the whole target is timed past it.
        if (n > 1) {
            EXPECT_LT(outcome.duration, target);
        }
        const std::string expected = n % 2 == 1 ? hash : "0";
        EXPECT_EQ(outcome.detail, "Sustained CPU tile render at 32x18, checksum " + expected + ".") << n;
        parities.insert(n % 2 == 1);
        counts += ' ';
        counts += std::to_string(n);
        frameSeconds = outcome.duration / static_cast<double>(n);
    }
    EXPECT_EQ(parities.size(), 2u) << "never saw both an odd and an even frame count:" << counts;
}

// A fixed number of frames on several threads, rows of one frame overlapping the next: the
// checksum is that of the frames rendered one after another.
TEST_F(CineTileRun, ChecksumOfAFixedNumberOfFramesEqualsTheSequentialOne) {
    for (const std::int64_t count : {1, 2, 3}) {
        CineTileSettings s = settings(60);
        s.threads = 4;
        s.frames = count;
        const BenchmarkOutcome outcome = runCineTile({}, s);
        EXPECT_EQ(frames(outcome), count);
        const std::string expected = checksumText(count % 2 == 1 ? oneFrameHash() : 0u);
        EXPECT_EQ(outcome.detail, "Sustained CPU tile render at 32x18, checksum " + expected + ".") << count;
    }
}

TEST_F(CineTileRun, ZeroTargetRendersExactlyOneFrame) {
    CineTileSettings s = settings(0);
    s.threads = 1;
    EXPECT_EQ(frames(runCineTile({}, s)), 1);
}

TEST_F(CineTileRun, AStopFromAnotherThreadEndsTheRunWithWholeFramesOnly) {
    std::stop_source source;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        source.request_stop();
    });
    const BenchmarkOutcome outcome = runCineTile(source.get_token(), settings(60));
    stopper.join();
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_LT(outcome.duration, 30.0);
    // The checksum folds whole frames only: an odd count of equal frames leaves one frame's hash.
    const std::int64_t n = frames(outcome);
    EXPECT_GE(n, 1);
    const std::uint32_t expected = n % 2 == 1 ? oneFrameHash() : 0u;
    EXPECT_NE(outcome.detail.find("checksum " + checksumText(expected) + "."), std::string::npos)
        << outcome.detail;
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
