/*
 * Checks the comparisons of GPU results with values computed on the processor. Real device output,
 * read back after the command buffer has finished, must pass; the same output with one bit
 * flipped, a NaN or an iteration count that is off must fail, and a flipped bit must be reported
 * with its place. The tolerance of the frame check is also tried without a device, on pixels the
 * processor made itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "gpu_test_device.h"
#include "workloads/gpu/metal_compute_check.h"
#include "workloads/gpu/metal_compute_internal.h"
#include "workloads/gpu/raw_metal_decode_check.h"
#include "workloads/gpu/raw_metal_decode_internal.h"
#include "workloads/gpu/shader_texts.h"

namespace tallyforge::BenchmarkRunner {
namespace {

void flipBit(float& x, int bit) {
    x = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ (std::uint32_t{1} << bit));
}

// One dispatch of the benchmark's kernel on the device: the buffer before and after it.
struct ComputeDispatchFixture : ::testing::Test {
    static constexpr std::uint32_t elements = 9'001;
    std::vector<float> before;
    std::vector<float> after;

    void SetUp() override {
        auto setup = detail::prepareMetalCompute(gpu::computeShaderText, elements);
        ASSERT_TRUE(setup) << setup.error().detail;
        const auto* values = static_cast<const float*>(setup->values.contents());
        // The kernel works in place, so the input has to be copied out before the dispatch and the
        // result after the wait. An element is four floats: 9001 elements are 36004 values.
        before.assign(values, values + std::size_t{elements} * 4);
        auto commands = setup->device.makeCommandBuffer();
        ASSERT_TRUE(commands);
        auto encoder = commands->computeEncoder();
        detail::encodeMetalComputeDispatch(encoder, *setup, detail::metalComputeIterations);
        ASSERT_TRUE(commands->commitAndWait());
        after.assign(values, values + std::size_t{elements} * 4);
    }
};

// The second call claims one iteration more than the device ran and must fail, which shows the
// tolerance is tight enough to notice a single step.
TEST_F(ComputeDispatchFixture, TheDevicesResultIsTheProcessorsWithinTheTolerance) {
    EXPECT_TRUE(checkMetalComputeSample(before, after, detail::metalComputeIterations, 1));
    // A second dispatch starts from the first one's result: the check follows it there too.
    EXPECT_FALSE(checkMetalComputeSample(before, after, detail::metalComputeIterations + 1, 1));
}

TEST_F(ComputeDispatchFixture, OneFlippedBitOfOneSampledElementIsReported) {
    // Sign, exponent and the top of the mantissa: each moves the value far past the tolerance.
    const struct {
        std::uint32_t element;
        int component;
        int bit;
    } cases[] = {{0, 0, 31}, {metalComputeSampleStride, 2, 23}, {elements - 1, 3, 22}};
    for (const auto& c : cases) {
        float& value = after[std::size_t{c.element} * 4 + static_cast<std::size_t>(c.component)];
        flipBit(value, c.bit);
        const KnownAnswer answer = checkMetalComputeSample(before, after, detail::metalComputeIterations);
        ASSERT_FALSE(answer) << c.element;
        EXPECT_EQ(answer.error().detail.rfind("element " + groupedDigits(c.element) + " component " +
                                                  std::to_string(c.component) + ": ",
                                              0),
                  0U)
            << answer.error().detail;
        // Flipping the same bit again restores the value; otherwise the next case would still
        // report this element.
        flipBit(value, c.bit);
    }
}

TEST_F(ComputeDispatchFixture, ANotANumberIsADifference) {
    // Ordered comparisons with a NaN are false, so a check that just asked whether the difference
    // exceeds the tolerance would let it through. Index 17 is component 1 of element 4, and the
    // stride of 1 makes sure it is sampled.
    after[4 * 4 + 1] = std::bit_cast<float>(0x7FC00000U);
    EXPECT_FALSE(checkMetalComputeSample(before, after, detail::metalComputeIterations, 1));
}

// A decoded frame copied back from the device's private memory.
std::vector<std::uint32_t> decodeOnTheDevice(std::uint32_t width, std::uint32_t height) {
    auto setup = detail::prepareRawDecode(gpu::rawDecodeShaderText, width, height);
    // GoogleTest's ASSERT macros need a function returning void, so a failure here is recorded
    // with EXPECT and answered with an empty frame, which the caller's size check stops.
    EXPECT_TRUE(setup) << setup.error().detail;
    if (!setup) return {};
    const std::uint32_t count = width * height;
    auto readback = setup->device.makeBuffer(std::uint64_t{count} * 4, gpu::MemoryKind::shared);
    EXPECT_TRUE(readback);
    auto commands = setup->device.makeCommandBuffer();
    EXPECT_TRUE(commands);
    if (!readback || !commands) return {};
    auto encoder = commands->computeEncoder();
    detail::encodeRawDecodeFrame(encoder, *setup);
    // The copy is encoded after the decode in the same command buffer, and the pixels are read
    // once the wait is over; 200 by 120 pixels are 96000 bytes.
    encoder.copyBuffer(setup->output, *readback, std::uint64_t{count} * 4);
    EXPECT_TRUE(commands->commitAndWait());
    const auto* pixels = static_cast<const std::uint32_t*>(readback->contents());
    return {pixels, pixels + count};
}

TEST(RawMetalDecodeCheck, TheDevicesFrameIsTheProcessorsWithinOneLevel) {
    constexpr std::uint32_t width = 200, height = 120;
    std::vector<std::uint32_t> pixels = decodeOnTheDevice(width, height);
    ASSERT_EQ(pixels.size(), std::size_t{width} * height);
    EXPECT_TRUE(checkRawMetalDecodeSample(pixels, width, height, 1));

    const struct {
        std::size_t index;
        int bit;
    } cases[] = {{0, 7}, {std::size_t{rawMetalDecodeSampleStride} * 3, 17}, {pixels.size() - 1, 30}};
    for (const auto& c : cases) {
        // These flips move a byte by 128, 2 and 64, all more than the one level allowed. The last
        // index, 23999, is pixel (199, 119).
        pixels[c.index] ^= std::uint32_t{1} << c.bit;
        const KnownAnswer answer = checkRawMetalDecodeSample(pixels, width, height);
        ASSERT_FALSE(answer) << c.index;
        const std::string where =
            "pixel (" + std::to_string(c.index % width) + ", " + std::to_string(c.index / width) + "): ";
        EXPECT_EQ(answer.error().detail.rfind(where, 0), 0U) << answer.error().detail;
        pixels[c.index] ^= std::uint32_t{1} << c.bit;
    }
}

// One level either way is the stated tolerance, two is not.
TEST(RawMetalDecodeCheck, ToleratesOneLevelPerChannel) {
    constexpr std::uint32_t width = 3, height = 2;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            pixels.push_back(rawMetalDecodeCPUPixel(x, y, width, height));
    }
    const auto withGreen = [&](int delta) {
        std::vector<std::uint32_t> changed = pixels;
        const auto green = static_cast<int>((changed[4] >> 8) & 0xFFU);
        const int moved = std::clamp(green + delta, 0, 255);
        changed[4] = (changed[4] & ~0xFF00U) | (static_cast<std::uint32_t>(moved) << 8);
        return changed;
    };
    // Moves away from the nearer end so that the clamp cannot swallow the change: 200 goes to 199
    // and 198, 40 to 41 and 42.
    const int direction = ((pixels[4] >> 8) & 0xFFU) >= 128 ? -1 : 1;
    EXPECT_TRUE(checkRawMetalDecodeSample(withGreen(direction), width, height, 1));
    EXPECT_FALSE(checkRawMetalDecodeSample(withGreen(2 * direction), width, height, 1));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
