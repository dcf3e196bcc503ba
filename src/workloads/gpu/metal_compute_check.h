#pragma once

// The known answer of GPU compute: the processor evaluates the kernel for a sample of elements
// from the values they held before a dispatch and compares with what the dispatch left, within a
// stated tolerance (the device's sin and cos differ from the C library's by a few ulp per step).

#include <array>
#include <cstdint>
#include <span>

#include "model/known_answer.h"

namespace tallyforge::BenchmarkRunner {

// Absolute, per component, after the benchmark's 320 iterations of one dispatch; the values
// stay within about [-2, 2], and the largest difference seen on lavapipe is a few thousandths.
inline constexpr float metalComputeTolerance = 1e-2f;
inline constexpr std::uint32_t metalComputeSampleStride = 4099;  // prime: every lane of a group in turn

// One element through `iterations` iterations of the kernel, in single precision on the
// processor: v = before + (0.11, 0.23, 0.37, 0.41), then per iteration
// v = fma(sin(v x 1.00019 + f) + cos(v.yzwx x 0.99991 - f), factor, addend) with f = i x 0.00013.
std::array<float, 4> metalComputeCPUElement(std::array<float, 4> before, std::uint32_t iterations);

// `before` and `after` hold the buffer (four floats per element) before and after one dispatch of
// `iterations` iterations. Compares elements 0, stride, 2 x stride ... and the last; a component
// further than `tolerance` from the processor's value (or not a number) is the difference.
KnownAnswer checkMetalComputeSample(std::span<const float> before, std::span<const float> after,
                                    std::uint32_t iterations, std::uint32_t stride = metalComputeSampleStride,
                                    float tolerance = metalComputeTolerance);

}  // namespace tallyforge::BenchmarkRunner
