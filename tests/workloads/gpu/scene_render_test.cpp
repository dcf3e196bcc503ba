/*
 * Compares the Vulkan scene renderer with a processor copy of its fragment shader, then checks its
 * error messages and the off-screen benchmark run. One 960 by 540 frame is drawn and read back,
 * and ten of its pixels are held against referenceFragment, which builds its colour from the small
 * noise and terrain helpers. The comparison works only while both sides share the same time,
 * aspect ratio and image orientation. The benchmark is run to its end, without a Vulkan library,
 * and with a stop already requested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "gpu_test_device.h"
#include "platform/uuid.h"
#include "workloads/gpu/scene_renderer.h"
#include "workloads/gpu/scene_shader_texts.h"
#include "workloads/gpu/visual_tour.h"

namespace tallyforge::gpu {
namespace {

// The fragment shader evaluated on the processor in single precision, operation for operation.
struct V2 {
    float x, y;
};
struct V3 {
    float x, y, z;
};
// Floor rounds down, so negative inputs also land between 0 and 1: -0.25 gives 0.75, where
// std::fmod would keep the sign.
float fractf(float x) {
    return x - std::floor(x);
}
float mixf(float a, float b, float t) {
    return a + (b - a) * t;
}
// Falling edges turn the ramp round: smooth(0.15, -0.42, y) is 0 from 0.15 upwards and 1 from
// -0.42 downwards. Equal edges would divide by zero.
float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float hash21(V2 p) {
    p = {fractf(p.x * 123.34f), fractf(p.y * 345.45f)};
    // d mixes both fractions before either is shifted, so each input coordinate reaches both
    // factors of the product. The point (0, 0) hashes to 0.
    const float d = p.x * (p.x + 34.345f) + p.y * (p.y + 34.345f);
    p = {p.x + d, p.y + d};
    return fractf(p.x * p.y);
}
float noise(V2 p) {
    const V2 i{std::floor(p.x), std::floor(p.y)};
    V2 f{fractf(p.x), fractf(p.y)};
    // Easing the fractions flattens the blend at cell borders, so neighbouring cells meet without
    // a crease. On a lattice point both weights are 0 and a comes back unchanged.
    f = {f.x * f.x * (3.0f - 2.0f * f.x), f.y * f.y * (3.0f - 2.0f * f.y)};
    const float a = hash21(i), b = hash21({i.x + 1, i.y}), c = hash21({i.x, i.y + 1}),
                d = hash21({i.x + 1, i.y + 1});
    return mixf(mixf(a, b, f.x), mixf(c, d, f.x), f.y);
}
float terrain(V2 p, float t) {
    float h = std::sin(p.x * 0.55f + t * 0.8f) * 0.23f;
    h += std::cos(p.y * 0.47f - t * 0.55f) * 0.18f;
    h += (noise({p.x * 0.65f + t * 0.08f, p.y * 0.65f + t * 0.08f}) - 0.5f) * 0.52f;
    return h;
}
V3 add(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 scale(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
V3 mix3(V3 a, V3 b, float t) {
    return {mixf(a.x, b.x, t), mixf(a.y, b.y, t), mixf(a.z, b.z, t)};
}

// uv has y pointing up. The layers go from back to front, and their order matters: mix3 covers
// what lies beneath, while add only brightens it.
V3 referenceFragment(V2 uv, float aspect, float t) {
    V2 p{uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f};
    p.x *= aspect;
    V3 col = mix3({0.015f, 0.025f, 0.035f}, {0.040f, 0.090f, 0.105f}, smooth(-0.45f, 0.85f, p.y));
    const float horizon = smooth(0.15f, -0.42f, p.y);
    // With t at 0, world.y grows from 0 at the top edge to 14 at the bottom, and the x factor
    // widens from 3.1 to 7.3 as horizon rises.
    const V2 world{p.x * (3.1f + horizon * 4.2f), (1.0f - p.y) * 7.0f + t * 1.45f};
    const float h = terrain(world, t);
    const float gridX = std::abs(fractf(world.x * 0.72f) - 0.5f);
    const float gridY = std::abs(fractf(world.y * 0.72f) - 0.5f);
    const float grid = 1.0f - smooth(0.012f, 0.046f, std::min(gridX, gridY));
    const float groundMask = smooth(0.38f + h * 0.08f, -0.55f, p.y);
    V3 ground = add({0.025f, 0.060f, 0.062f}, scale({0.02f, 0.18f, 0.18f}, grid));
    ground = add(ground, scale({0.36f, 0.22f, 0.06f},
                               smooth(0.40f, 0.78f, noise({world.x * 0.38f + t, world.y * 0.38f + t}))));
    col = mix3(col, ground, groundMask);
    const float archWave = std::abs(std::sin((p.x + std::sin(t * 0.27f) * 0.13f) * 5.6f));
    const float archBody = smooth(0.09f, 0.0f, std::abs(std::hypot(p.x, p.y + 0.18f) - 0.62f));
    const float archCut = smooth(0.0f, 0.18f, p.y + 0.54f);
    col = add(col, scale({0.08f, 0.72f, 0.78f}, archBody * archCut * (0.45f + 0.55f * archWave)));
    const V2 cubeP{p.x - std::sin(t * 0.8f) * 0.24f, p.y - (-0.10f + std::cos(t * 0.6f) * 0.04f)};
    const float cube =
        std::max(std::abs(cubeP.x * 1.1f + cubeP.y * 0.32f), std::abs(cubeP.y * 1.35f - cubeP.x * 0.22f));
    // Subtracting one ramp from the other leaves an outline: 0 up to 0.22, full between 0.30 and
    // 0.31, and 0 again from 0.34.
    const float cubeEdge = smooth(0.34f, 0.31f, cube) - smooth(0.30f, 0.22f, cube);
    const float cubeCore = smooth(0.25f, 0.0f, std::hypot(cubeP.x, cubeP.y));
    col =
        add(col, add(scale({0.1f, 0.95f, 0.95f}, cubeEdge), scale({0.85f, 0.52f, 0.12f}, cubeCore * 0.55f)));
    float sparks = 0.0f;
    for (int i = 0; i < 7; ++i) {
        const float fi = static_cast<float>(i);
        const V2 center{std::sin(t * (0.42f + fi * 0.09f) + fi) * 1.15f,
                        std::cos(t * (0.32f + fi * 0.11f) + fi * 2.1f) * 0.48f};
        sparks += smooth(0.026f, 0.0f, std::hypot(p.x - center.x, p.y - center.y));
    }
    col = add(col, scale({0.95f, 0.72f, 0.28f}, sparks));
    const float vignette = smooth(1.55f, 0.25f, std::hypot(p.x * 0.85f, p.y));
    col = scale(col, 0.55f + vignette * 0.68f);
    // A negative base with a fractional exponent would give NaN, hence the floor at 0. Results
    // above 1 are left for the caller to clamp.
    auto gamma = [](float c) { return std::pow(std::max(c, 0.0f), 0.4545f); };
    return {gamma(col.x), gamma(col.y), gamma(col.z)};
}

class SceneRenderTest : public GpuDeviceTest {};

TEST_F(SceneRenderTest, TheFirstOffscreenFrameMatchesTheShaderOnTheProcessor) {
    auto target = OffscreenSceneTarget::make(*device, {960, 540});
    ASSERT_TRUE(target.has_value()) << target.error().text();
    // One frame of the coordinator at workload 2 on a clock that stands still: six draws, the
    // last one (the one that stays in the image) at time 5 x 0.021.
    int frames = 0;
    MetalBenchmarkSceneCoordinator coordinator(
        {makeUuidV4(), 100.0, 2}, [](const VisualBenchmarkLiveStats&) {}, [](const BenchmarkOutcome&) {},
        [] { return 1000.0; });
    coordinator.attach(target->get());
    coordinator.draw();
    frames = static_cast<int>(coordinator.frames());
    ASSERT_EQ(frames, 1);
    auto pixels = (*target)->readPixels();
    ASSERT_TRUE(pixels.has_value()) << pixels.error().text();

    // The sixth draw has index 5, which gives 0.105. The added zero is the elapsed time on the
    // fixed clock.
    const float t = 5.0f * 0.021f + 0.0f;
    const float aspect = 960.0f / 540.0f;
    // Sky, ground, grid, arch, cube and the vignette's corners.
    const std::array<std::array<int, 2>, 10> at{{{10, 10},
                                                 {480, 40},
                                                 {900, 120},
                                                 {300, 300},
                                                 {480, 280},
                                                 {100, 500},
                                                 {700, 470},
                                                 {480, 520},
                                                 {950, 530},
                                                 {620, 200}}};
    int close = 0;
    for (const auto& [x, y] : at) {
        // The shader is evaluated at pixel centres, hence the half. Rows count down from the top
        // while uv.y counts up, so y is flipped: row 10 gives 1 - 10.5 / 540, about 0.981.
        const V2 uv{(static_cast<float>(x) + 0.5f) / 960.0f, 1.0f - (static_cast<float>(y) + 0.5f) / 540.0f};
        const V3 expected = referenceFragment(uv, aspect, t);
        // Rows are tightly packed with four bytes per pixel, in the order blue, green, red, alpha.
        // Pixel (10, 10) starts at byte 38,440.
        const std::size_t offset = (static_cast<std::size_t>(y) * 960 + x) * 4;
        const int b = (*pixels)[offset], g = (*pixels)[offset + 1], r = (*pixels)[offset + 2];
        const auto byte = [](float c) {
            return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
        };
        const int worst = std::max(
            {std::abs(r - byte(expected.x)), std::abs(g - byte(expected.y)), std::abs(b - byte(expected.z))});
        // Three steps out of 255 leave room for sine, cosine and rounding to differ between the
        // two processors. EXPECT keeps the loop going, so one run lists every pixel that is off.
        EXPECT_LE(worst, 3) << "pixel " << x << "," << y << ": " << r << " " << g << " " << b << " expected "
                            << byte(expected.x) << " " << byte(expected.y) << " " << byte(expected.z);
        if (worst <= 3) ++close;
        EXPECT_EQ((*pixels)[offset + 3], 255);
    }
    EXPECT_EQ(close, static_cast<int>(at.size()));
}

// The first source fails to compile, and the message must carry the offending name. The second is
// valid GLSL, so it gets past the compiler and must be refused for its missing function.
TEST_F(SceneRenderTest, ABrokenShaderOrAMissingEntryPointIsNamed) {
    auto broken = ScenePipeline::make(*device, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, sceneVertexShaderText,
                                      "#version 450\nvoid main() { undefined_call(); }");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, GpuErrorKind::compilation);
    EXPECT_NE(broken.error().message.find("undefined_call"), std::string::npos) << broken.error().message;

    auto unnamed =
        ScenePipeline::make(*device, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, sceneVertexShaderText,
                            "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1); }");
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_EQ(unnamed.error().message, "the shader has no function tally_fragment");
}

// The workload argument of 1 is reported as 3x, the same factor of three that turns workload 2
// into six draws in the frame test.
TEST(VisualTourOffscreen, AShortRunGivesTheScenesOutcome) {
    std::stop_source never;
    int reports = 0;
    const BenchmarkOutcome o = BenchmarkRunner::detail::runVisualTourOffscreenWith(
        never.get_token(), 0.6, 1, {320, 180}, 120.0, [&](const VisualBenchmarkLiveStats&) { ++reports; });
    ASSERT_EQ(o.status, OutcomeStatus::ok) << o.detail;
    EXPECT_GT(o.score, 0);
    EXPECT_GE(o.duration, 0.6);
    EXPECT_EQ(o.primary.label, "Scene");
    EXPECT_TRUE(o.detail.starts_with("Vulkan fly-through with ")) << o.detail;
    // No window: the frames are not called visible.
    EXPECT_TRUE(o.detail.ends_with(" off-screen frames and 3x workload per frame.")) << o.detail;
    EXPECT_GE(reports, 1);
    // The range brackets the average, off screen too.
    double slowest = 0;
    double fastest = 0;
    ASSERT_TRUE(o.secondary.has_value());
    ASSERT_EQ(std::sscanf(o.secondary->value.c_str(), "%lf / %lf", &slowest, &fastest), 2)
        << o.secondary->value;
    // All three rates are parsed back from display text, so the 0.05 below allows for their
    // rounding.
    const double average = std::stod(o.primary.value);
    EXPECT_LE(slowest, average + 0.05) << o.secondary->value << " around " << o.primary.value;
    EXPECT_GE(fastest, average - 0.05) << o.secondary->value << " around " << o.primary.value;
}

TEST(VisualTourOffscreen, WithoutADeviceItIsSkippedAndAStopEndsIt) {
    std::stop_source never;
    const BenchmarkOutcome missing = BenchmarkRunner::detail::runVisualTourOffscreenWith(
        never.get_token(), 1.0, 1, {64, 64}, 0, {}, "libvulkan-that-does-not-exist.so.1");
    EXPECT_EQ(missing, BenchmarkOutcome::skipped("No Vulkan device is available on this machine."));

    // The stop is requested before the run begins, so the 60 second target must not be waited out.
    std::stop_source stopped;
    stopped.request_stop();
    const BenchmarkOutcome o =
        BenchmarkRunner::detail::runVisualTourOffscreenWith(stopped.get_token(), 60.0, 1, {64, 64}, 0);
    EXPECT_EQ(o, BenchmarkOutcome::failed("Run stopped by the user."));
}

}  // namespace
}  // namespace tallyforge::gpu
