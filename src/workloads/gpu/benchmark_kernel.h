#pragma once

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

}  // namespace tallyforge::gpu
