#pragma once

// The known answer of RAW GPU Decode: every frame decodes the same fixed frame, so a sample of
// its pixels is decoded on the processor and compared, each channel within one level (the
// device's pow may land on the other side of a step of 1/255).

#include <cstdint>
#include <span>

#include "model/known_answer.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr std::uint32_t rawMetalDecodeChannelTolerance = 1;  // levels of 255
inline constexpr std::uint32_t rawMetalDecodeSampleStride = 1031;

// Pixel (x, y) of the width x height synthetic frame as the processor decodes it: the cross of
// neighbours clamped at the edges, the colour transform, gamma 0.4545, 0xFFRRGGBB.
std::uint32_t rawMetalDecodeCPUPixel(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                     std::uint32_t height);

// `pixels` is a decoded width x height frame. Compares pixels 0, stride, 2 x stride ... and the
// last; an alpha other than 0xFF or a channel more than the tolerance away is the difference.
KnownAnswer checkRawMetalDecodeSample(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                      std::uint32_t height,
                                      std::uint32_t stride = rawMetalDecodeSampleStride);

}  // namespace tallyforge::BenchmarkRunner
