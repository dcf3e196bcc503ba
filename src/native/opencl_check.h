#pragma once

// The known answer of the OpenCL benchmark: the processor evaluates the kernel for a sample of
// elements from the values they held before a run and compares with what the run left, within a
// stated tolerance (the kernel is built with fast relaxed math and native sin and cos).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyforge::native {

// Absolute, per component, after one run of `iterations` iterations; the values stay within
// about [-2, 2].
inline constexpr float kTFOpenCLTolerance = 1e-2f;
inline constexpr std::size_t kTFOpenCLSampleStride = 4099;  // prime: every lane of a group in turn

// One element through `iterations` iterations of the kernel, in single precision on the processor.
std::array<float, 4> TFOpenCLCPUElement(std::array<float, 4> before, std::int32_t iterations);

// `before` and `after` hold elements (four floats each) before and after one run. Compares
// elements 0, stride, 2 x stride ... and the last; returns the first element further than the
// tolerance from the processor's value (or not a number), or -1 when all agree.
std::int64_t TFOpenCLFirstMismatch(std::span<const float> before, std::span<const float> after,
                                   std::int32_t iterations, std::size_t stride = kTFOpenCLSampleStride);

}  // namespace tallyforge::native
