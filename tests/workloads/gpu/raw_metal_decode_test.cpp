#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gpu_test_device.h"
#include "model/text_rules.h"
#include "workloads/gpu/raw_metal_decode.h"
#include "workloads/gpu/raw_metal_decode_internal.h"
#include "workloads/gpu/shader_compiler.h"
#include "workloads/gpu/shader_texts.h"
#include "workloads/gpu/sliced_dispatch.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using detail::rawSyntheticSample;

std::stop_token neverStopped() {
    static std::stop_source source;
    return source.get_token();
}

std::stop_token alreadyStopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

// The per-pixel formula evaluated on the processor, neighbours clamped at the frame's edges.
std::uint32_t referencePixel(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const auto sample = [&](std::uint32_t px, std::uint32_t py) {
        return static_cast<std::uint32_t>(rawSyntheticSample(py * width + px));
    };
    const std::uint32_t left = x == 0 ? x : x - 1;
    const std::uint32_t right = std::min(x + 1, width - 1);
    const std::uint32_t up = y == 0 ? y : y - 1;
    const std::uint32_t down = std::min(y + 1, height - 1);
    const float c = static_cast<float>(sample(x, y)) / 65535.0f;
    const float h = static_cast<float>(sample(left, y) + sample(right, y)) / 131070.0f;
    const float v = static_cast<float>(sample(x, up) + sample(x, down)) / 131070.0f;
    const float rgb[3] = {c * 1.38f - v * 0.18f, (h + v) * 0.54f, c * 0.82f + h * 0.22f};
    std::uint32_t channels[3];
    for (int k = 0; k < 3; ++k) {
        const float curved = std::pow(std::clamp(rgb[k], 0.0f, 1.0f), 0.4545f);
        channels[k] = static_cast<std::uint32_t>(std::clamp(curved, 0.0f, 1.0f) * 255.0f);
    }
    return 0xff000000u | (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

TEST(RawSyntheticFrame, MixesTheIndexWithItsShiftedTerm) {
    EXPECT_EQ(rawSyntheticSample(0), 0x4A5B);
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(rawSyntheticSample(i), static_cast<std::uint16_t>((i * 257) ^ 0x4A5B)) << i;
    }
    EXPECT_EQ(rawSyntheticSample(32), static_cast<std::uint16_t>((32 * 257) ^ 1 ^ 0x4A5B));
    // Past 16 bits only the low half of the product and of the shifted term is kept.
    EXPECT_EQ(rawSyntheticSample(33'177'599),
              static_cast<std::uint16_t>((33'177'599u * 257u) ^ (33'177'599u >> 5) ^ 0x4A5Bu));
}

// Samples in shared memory, whole 32-bit words for the shader's paired reads (the unused half of
// an odd frame's last word zero); pixels in GPU-private memory.
TEST(RawDecodeSetup, HoldsTheFrameAndAPrivateOutput) {
    auto setup = detail::prepareRawDecode(gpu::rawDecodeShaderText, 37, 23);
    ASSERT_TRUE(setup) << setup.error().detail;
    EXPECT_EQ(setup->input.kind(), gpu::MemoryKind::shared);
    EXPECT_EQ(setup->input.length(), 1704u);
    EXPECT_EQ(setup->output.kind(), gpu::MemoryKind::gpuPrivate);
    EXPECT_EQ(setup->output.length(), 851u * 4);
    const auto* samples = static_cast<const std::uint16_t*>(setup->input.contents());
    for (std::uint32_t i = 0; i < 851; ++i) ASSERT_EQ(samples[i], rawSyntheticSample(i)) << i;
    EXPECT_EQ(samples[851], 0);
}

struct FrameSize {
    std::uint32_t width;
    std::uint32_t height;
    // Decoded as the benchmark does, in slices whose width is not a multiple of the frame's.
    bool sliced = false;
};

void PrintTo(const FrameSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height << (size.sliced ? ", sliced" : "");
}

class RawDecodeFrame : public ::testing::TestWithParam<FrameSize> {};

// One decoded frame, copied back from GPU-private memory, equals the processor's evaluation at
// every pixel, corners and edges included. pow may differ by an ulp between the two, which can
// move a truncated channel by one step.
TEST_P(RawDecodeFrame, MatchesTheProcessorsEvaluationEverywhere) {
    const auto [width, height, sliced] = GetParam();
    auto setup = detail::prepareRawDecode(gpu::rawDecodeShaderText, width, height);
    ASSERT_TRUE(setup) << setup.error().detail;
    const std::uint32_t count = width * height;
    auto readback = setup->device.makeBuffer(std::uint64_t{count} * 4, gpu::MemoryKind::shared);
    ASSERT_TRUE(readback);
    std::fill_n(static_cast<std::uint32_t*>(readback->contents()), count, 0u);

    if (sliced) {
        std::int64_t slices = 0;
        const gpu::SlicedRun run = gpu::runSlicedDispatches(
            {}, 0.0,
            {.device = &setup->device,
             .invocations = count,
             .groupWidth = setup->pipeline.threadgroupWidth(),
             .encode =
                 [&](gpu::ComputeEncoder& encoder, std::uint32_t first, std::uint32_t threads) {
                     detail::encodeRawDecodeFrame(encoder, *setup, first, threads);
                 },
             .afterSlice = [&](std::int64_t done) { slices = done; }});
        ASSERT_EQ(run.dispatches, 1);
        ASSERT_GE(slices, 2);
    }
    auto commands = setup->device.makeCommandBuffer();
    ASSERT_TRUE(commands);
    auto encoder = commands->computeEncoder();
    if (!sliced) detail::encodeRawDecodeFrame(encoder, *setup);
    encoder.copyBuffer(setup->output, *readback, std::uint64_t{count} * 4);
    ASSERT_TRUE(commands->commitAndWait());

    const auto* pixels = static_cast<const std::uint32_t*>(readback->contents());
    std::uint32_t inexact = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t got = pixels[y * width + x];
            const std::uint32_t expected = referencePixel(x, y, width, height);
            ASSERT_EQ(got >> 24, 0xFFu) << x << "," << y;
            for (const int shift : {16, 8, 0}) {
                const int a = static_cast<int>((got >> shift) & 0xFF);
                const int b = static_cast<int>((expected >> shift) & 0xFF);
                ASSERT_LE(std::abs(a - b), 1) << "pixel " << x << "," << y << " channel shift " << shift;
            }
            inexact += got != expected;
        }
    }
    EXPECT_LE(inexact, count / 100 + 1);
    // The corners use their own sample for the missing neighbours.
    using Point = std::pair<std::uint32_t, std::uint32_t>;
    for (const auto& [x, y] :
         {Point{0, 0}, Point{width - 1, 0}, Point{0, height - 1}, Point{width - 1, height - 1}}) {
        EXPECT_EQ(pixels[y * width + x], referencePixel(x, y, width, height)) << "corner " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RawDecodeFrame,
                         ::testing::Values(FrameSize{37, 23}, FrameSize{64, 48}, FrameSize{1, 9},
                                           FrameSize{9, 1}, FrameSize{1, 1}, FrameSize{100, 64, true}));

TEST(RawMetalDecodeRun, OneFrameGivesTheFullOutcome) {
    const BenchmarkOutcome outcome = runRawMetalDecode(neverStopped(), 0.0, 96, 54);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    const double fps = 1.0 / outcome.duration;
    EXPECT_DOUBLE_EQ(outcome.score, fps * 2250.0);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Decode", format(fps, 2), "FPS"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Frame", "8K", "RAW"}));
    EXPECT_EQ(outcome.detail,
              "Synthetic RAW decode on Vulkan: 8K 16-bit Bayer, demosaic, and GPU color transform.");
}

TEST(RawMetalDecodeRun, RunsUntilTheTargetTimeAndAStopEndsItEarly) {
    // Long enough for several frames however slow this machine is today. A loaded machine can
    // stall one frame past the whole target, so a one-frame run is retried a few times: a loop
    // that never runs a second frame still fails every attempt.
    double mostFrames = 0;
    for (int attempt = 0; attempt < 5 && mostFrames < 2; ++attempt) {
        const double single = runRawMetalDecode(neverStopped(), 0.0, 64, 32).duration;
        const double target = std::max(gpu::sanitizedBuild() ? 0.1 : 0.25, 3 * single);
        const BenchmarkOutcome timed = runRawMetalDecode(neverStopped(), target, 64, 32);
        ASSERT_EQ(timed.status, OutcomeStatus::ok) << timed.detail;
        EXPECT_GE(timed.duration, target);
        const double frames = timed.score / 2250.0 * timed.duration;
        EXPECT_NEAR(frames, std::round(frames), 1e-6);
        mostFrames = std::max(mostFrames, std::round(frames));
    }
    EXPECT_GE(mostFrames, 2);

    // The stop is looked at before every slice of a frame: one already requested decodes nothing.
    EXPECT_EQ(runRawMetalDecode(alreadyStopped(), 60.0, 64, 32),
              BenchmarkOutcome::failed("RAW Metal decode was stopped before a frame completed."));
}

TEST(RawMetalDecodeRun, AStopFromAnotherThreadEndsTheRunPromptly) {
    std::stop_source source;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        source.request_stop();
    });
    // A frame of many slices, and a target far beyond the test: only the stop ends it.
    const BenchmarkOutcome outcome = runRawMetalDecode(source.get_token(), 120.0, 1024, 512);
    stopper.join();
    if (outcome.status == OutcomeStatus::failed) {
        EXPECT_EQ(outcome.detail, "RAW Metal decode was stopped before a frame completed.");
        return;
    }
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_LT(outcome.duration, 60.0);
}

TEST(RawMetalDecodeRun, ACompileErrorFailsWithTheCompilersMessage) {
    constexpr std::string_view broken = "#version 450\nvoid main() { out_of_place }";
    const auto message = gpu::compileGlsl(broken, gpu::ShaderStage::compute, "raw_decode");
    ASSERT_FALSE(message);
    EXPECT_EQ(detail::runRawMetalDecodeWith(neverStopped(), broken, 0.0, 8, 8),
              BenchmarkOutcome::failed("RAW Metal failed: " + message.error()));
}

TEST(RawMetalDecodeRun, AShaderWithoutTheKernelFailsAsNotFound) {
    constexpr std::string_view other =
        "#version 450\nlayout(local_size_x_id = 0) in;\nvoid tally_compute() {}\nvoid main() { "
        "tally_compute(); }";
    EXPECT_EQ(detail::runRawMetalDecodeWith(neverStopped(), other, 0.0, 8, 8),
              BenchmarkOutcome::failed("RAW Metal kernel was not found."));
}

TEST(RawMetalDecodeRun, NoLoaderIsSkipped) {
    EXPECT_EQ(detail::runRawMetalDecodeWith(neverStopped(), gpu::rawDecodeShaderText, 60.0, 8, 8,
                                            "libtallyforge-no-such-vulkan-loader.so.1"),
              BenchmarkOutcome::skipped("No Vulkan device is available on this machine."));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
