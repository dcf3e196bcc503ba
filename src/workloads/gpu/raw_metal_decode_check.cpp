/*
 * Decodes sampled pixels of the synthetic RAW frame on the processor and compares them with a
 * frame the GPU decoded. The sample check turns its stride into pixel indices, each comparison
 * derives the coordinates, and the expected colour is computed from regenerated samples, so only
 * the decoded pixels and the frame size are needed. The first difference ends the check and is
 * returned with both pixel values.
 */
#include "workloads/gpu/raw_metal_decode_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/check.h"
#include "workloads/gpu/raw_metal_decode_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

std::string pixelText(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", pixel);
    return text;
}

bool withinTolerance(std::uint32_t got, std::uint32_t expected) {
    // The expected alpha is always 0xFF here, so a pixel with another alpha fails the equality and
    // gets no tolerance.
    if ((got >> 24) != 0xFFU || (expected >> 24) != 0xFFU) return got == expected;
    for (const int shift : {16, 8, 0}) {
        const auto a = static_cast<int>((got >> shift) & 0xFFU);
        const auto b = static_cast<int>((expected >> shift) & 0xFFU);
        if (static_cast<std::uint32_t>(std::abs(a - b)) > rawMetalDecodeChannelTolerance) return false;
    }
    return true;
}

KnownAnswer comparePixel(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
                         std::size_t index) {
    // Pixels are stored row by row: at width 7680, index 7681 is pixel (1, 1).
    const auto x = static_cast<std::uint32_t>(index % width);
    const auto y = static_cast<std::uint32_t>(index / width);
    const std::uint32_t expected = rawMetalDecodeCPUPixel(x, y, width, height);
    if (withinTolerance(pixels[index], expected)) return {};
    return unexpected(AnswerMismatch::computed("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                               "): " + pixelText(pixels[index]) + " instead of " +
                                               pixelText(expected)));
}

}  // namespace

std::uint32_t rawMetalDecodeCPUPixel(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                     std::uint32_t height) {
    const auto sample = [&](std::uint32_t px, std::uint32_t py) {
        return static_cast<std::uint32_t>(detail::rawSyntheticSample(py * width + px));
    };
    const std::uint32_t left = x == 0 ? x : x - 1;
    const std::uint32_t right = std::min(x + 1, width - 1);
    const std::uint32_t up = y == 0 ? y : y - 1;
    const std::uint32_t down = std::min(y + 1, height - 1);
    const float c = static_cast<float>(sample(x, y)) / 65535.0f;
    // The divisor is 2 x 65535, so this is the mean of two neighbours scaled to 0..1. At an edge
    // the missing neighbour is the pixel itself.
    const float h = static_cast<float>(sample(left, y) + sample(right, y)) / 131070.0f;
    const float v = static_cast<float>(sample(x, up) + sample(x, down)) / 131070.0f;
    const float rgb[3] = {c * 1.38f - v * 0.18f, (h + v) * 0.54f, c * 0.82f + h * 0.22f};
    std::uint32_t pixel = 0;
    for (const float channel : rgb) {
        // The transform can leave 0..1: c = 0 with v = 1 gives a red of -0.18, and pow of a
        // negative base with this exponent is NaN. Hence the clamp comes first.
        const float curved = std::pow(std::clamp(channel, 0.0f, 1.0f), 0.4545f);
        // The cast truncates, so 0.5 becomes 127. Red is shifted in first and ends in bits 16 to
        // 23.
        pixel = (pixel << 8) | static_cast<std::uint32_t>(std::clamp(curved, 0.0f, 1.0f) * 255.0f);
    }
    return pixel | 0xFF000000U;
}

KnownAnswer checkRawMetalDecodeSample(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t stride) {
    requireThat(pixels.size() == static_cast<std::size_t>(width) * height, "checkRawMetalDecodeSample",
                "width x height pixels");
    requireThat(stride >= 1, "checkRawMetalDecodeSample", "the stride must be at least 1");
    for (std::size_t i = 0; i < pixels.size(); i += stride) {
        if (auto found = comparePixel(pixels, width, height, i); !found) return found;
    }
    // For an empty frame, size() - 1 below would wrap to a huge index.
    if (pixels.empty()) return {};
    return comparePixel(pixels, width, height, pixels.size() - 1);
}

}  // namespace tallyforge::BenchmarkRunner
