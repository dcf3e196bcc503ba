#include "workloads/gpu/benchmark_kernel.h"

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
    return BenchmarkKernel{std::move(*device), std::move(*pipeline)};
}

}  // namespace tallyforge::gpu
