#pragma once

// The steps of the compute benchmark, open to tests: a run with any shader text, and one
// dispatch whose buffer can be compared with the processor's evaluation of the kernel.
#include <array>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "model/answer_checking.h"
#include "model/records.h"
#include "platform/expected.h"
#include "workloads/gpu/device.h"

namespace tallyforge::BenchmarkRunner::detail {

inline constexpr std::uint32_t metalComputeIterations = 320;
inline constexpr double metalComputeFlopsPerElementIteration = 42.0;
inline constexpr double metalComputeScoreMultiplier = 120.0;

// Everything the measured loop uses, in creation order.
struct MetalComputeSetup {
    gpu::GpuDevice device;
    gpu::ComputePipeline pipeline;
    gpu::GpuBuffer values;  // shared, elementCount vec4
    std::uint32_t elementCount = 0;
};

// Element i of the buffer before the first dispatch.
std::array<float, 4> metalComputeInitialElement(std::uint32_t index);

// Device, compilation, function lookup, pipeline and the filled buffer; on failure the skipped
// or failed outcome the benchmark returns.
Expected<MetalComputeSetup, BenchmarkOutcome> prepareMetalCompute(
    std::string_view shaderText, std::uint32_t elementCount,
    const char* loaderName = gpu::systemVulkanLoader);

// Records one dispatch of the kernel over the whole buffer, or over `threads` elements from `first`
// (a multiple of the pipeline's group width).
void encodeMetalComputeDispatch(gpu::ComputeEncoder& encoder, MetalComputeSetup& setup,
                                std::uint32_t iterations);
void encodeMetalComputeDispatch(gpu::ComputeEncoder& encoder, MetalComputeSetup& setup,
                                std::uint32_t iterations, std::uint32_t first, std::uint32_t threads);

// The whole benchmark with its shader text and sizes as parameters. `afterSlice`, when given, hears
// the slices submitted so far after each one, before the stop is looked at again.
BenchmarkOutcome runMetalComputeWith(std::stop_token stop, std::string_view shaderText, double targetSeconds,
                                     std::uint32_t elementCount, std::uint32_t iterations,
                                     const char* loaderName = gpu::systemVulkanLoader,
                                     const std::function<void(std::int64_t slices)>& afterSlice = {},
                                     const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner::detail
