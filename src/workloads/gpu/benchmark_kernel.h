#pragma once

#include <cstdint>
#include <string_view>

#include "model/records.h"
#include "platform/expected.h"
#include "workloads/gpu/compute_pipeline.h"
#include "workloads/gpu/device.h"

namespace tallyforge::gpu {

// The outcome texts of one GPU benchmark for the ways its kernel can fail to come up.
struct BenchmarkKernelTexts {
    const char* unavailable;    // no device: the skipped outcome's reason
    const char* failurePrefix;  // compile or pipeline error: prefix of the compiler's message
    const char* notFound;       // the compiled text lacks the entry point
};

// The default device with the benchmark's kernel ready to dispatch, in creation order.
struct BenchmarkKernel {
    GpuDevice device;
    ComputePipeline pipeline;
};

// Opens the default device, compiles `shaderText`, finds `functionName` and builds its pipeline
// with groups of the device's threadgroup width. On failure, the skipped or failed outcome the
// benchmark returns.
Expected<BenchmarkKernel, BenchmarkOutcome> prepareBenchmarkKernel(std::string_view shaderText,
                                                                   const char* functionName,
                                                                   const ComputeInterface& interface,
                                                                   const BenchmarkKernelTexts& texts,
                                                                   const char* loaderName);

// A dispatch over a large buffer takes seconds on a processor-backed device, and a submission
// cannot be interrupted; so the benchmarks submit each dispatch in slices sized to take about this
// long and look at their stop between slices.
inline constexpr double dispatchSliceSeconds = 0.05;

// The invocations of the next slice after one of `invocations` took `seconds`: scaled towards
// dispatchSliceSeconds, between a quarter and four times `invocations`, in whole groups of
// `groupWidth`, at least one group and at most `total`.
std::uint32_t nextDispatchSlice(std::uint32_t invocations, double seconds, std::uint32_t groupWidth,
                                std::uint32_t total);

}  // namespace tallyforge::gpu
