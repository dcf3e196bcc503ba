#pragma once

// The steps of the RAW decode benchmark, open to tests: a run with any shader text, and the
// prepared frame whose decoded output a test can copy back and compare.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "model/answer_checking.h"
#include "model/records.h"
#include "platform/expected.h"
#include "workloads/gpu/device.h"

namespace tallyforge::BenchmarkRunner::detail {

inline constexpr double rawMetalDecodeScoreMultiplier = 2250.0;

// Everything the measured loop uses, in creation order.
struct RawDecodeSetup {
    gpu::GpuDevice device;
    gpu::ComputePipeline pipeline;
    gpu::GpuBuffer input;   // shared, the 16-bit samples (length rounded up to whole 32-bit words)
    gpu::GpuBuffer output;  // GPU-private, one 32-bit pixel per sample
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sample `index` of the synthetic frame.
std::uint16_t rawSyntheticSample(std::uint32_t index);

// Device, compilation, function lookup, pipeline and both buffers with the frame filled in; on
// failure the skipped or failed outcome the benchmark returns.
Expected<RawDecodeSetup, BenchmarkOutcome> prepareRawDecode(std::string_view shaderText, std::uint32_t width,
                                                            std::uint32_t height,
                                                            const char* loaderName = gpu::systemVulkanLoader);

// Records the decode of one frame.
void encodeRawDecodeFrame(gpu::ComputeEncoder& encoder, RawDecodeSetup& setup);
// The pixels `first` (a multiple of the pipeline's group width) to first + threads - 1 of a frame.
void encodeRawDecodeFrame(gpu::ComputeEncoder& encoder, RawDecodeSetup& setup, std::uint32_t first,
                          std::uint32_t threads);

// The whole benchmark with its shader text and frame size as parameters. `afterSlice`, when given,
// hears the slices submitted so far after each one, before the stop is looked at again.
BenchmarkOutcome runRawMetalDecodeWith(std::stop_token stop, std::string_view shaderText,
                                       double targetSeconds, std::uint32_t width, std::uint32_t height,
                                       const char* loaderName = gpu::systemVulkanLoader,
                                       const std::function<void(std::int64_t slices)>& afterSlice = {},
                                       const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner::detail
