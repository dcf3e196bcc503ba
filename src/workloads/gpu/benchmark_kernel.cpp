/*
 * Brings a benchmark's compute kernel up and sizes its dispatches. Preparation runs from device to
 * library, function and pipeline, and stops at the first step that fails: a missing device skips
 * the benchmark, while the later steps fail it. The slice sizing is plain arithmetic on the
 * previous slice's time and keeps no state.
 */
#include "workloads/gpu/benchmark_kernel.h"

#include <algorithm>

#include <string>
#include <utility>

#include "workloads/gpu/compute_limits.h"

namespace tallyforge::gpu {

Expected<BenchmarkKernel, BenchmarkOutcome> prepareBenchmarkKernel(std::string_view shaderText,
                                                                   const char* functionName,
                                                                   const ComputeInterface& interface,
                                                                   const BenchmarkKernelTexts& texts,
                                                                   const char* loaderName) {
    auto device = GpuDevice::openDefault(loaderName);
    if (!device) return unexpected(BenchmarkOutcome::skipped(texts.unavailable));

    auto library = device->makeLibrary(shaderText, ShaderStage::compute, functionName);
    if (!library) {
        return unexpected(
            BenchmarkOutcome::failed(std::string(texts.failurePrefix) + library.error().text()));
    }
    const auto function = library->function(functionName);
    if (!function) return unexpected(BenchmarkOutcome::failed(texts.notFound));

    const std::uint32_t width = threadgroupWidth(device->computeLimits());
    auto pipeline = device->makeComputePipeline(*function, interface, width);
    if (!pipeline) {
        return unexpected(
            BenchmarkOutcome::failed(std::string(texts.failurePrefix) + pipeline.error().text()));
    }
    // The pipeline holds its own reference to the device core, so moving the device out does not
    // disturb it.
    return BenchmarkKernel{std::move(*device), std::move(*pipeline)};
}

std::uint32_t nextDispatchSlice(std::uint32_t invocations, double seconds, std::uint32_t groupWidth,
                                std::uint32_t total) {
    const double current = static_cast<double>(invocations);
    // A time of zero gives no rate to scale by, so the slice simply grows fourfold.
    const double wanted = seconds > 0 ? current * dispatchSliceSeconds / seconds : current * 4;
    const double bounded = std::clamp(wanted, current / 4, current * 4);
    const std::uint64_t groups = static_cast<std::uint64_t>(bounded) / groupWidth;
    // With groups of 64, 1000 invocations in 0.1 s want 500, which is 7 whole groups or 448.
    // Raising the upper bound to groupWidth keeps the clamp's range valid when total is smaller
    // than one group.
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(groups * groupWidth, groupWidth, std::max(total, groupWidth)));
}

}  // namespace tallyforge::gpu
