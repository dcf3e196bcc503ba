#pragma once

// The GPU device layer: the default device, its queue, shader libraries compiled from text,
// compute pipelines, buffers, and command buffers submitted one at a time and waited for.
// Vulkan underneath, reached through the system loader at run time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/expected.h"
#include "workloads/gpu/command_buffer.h"
#include "workloads/gpu/compute_limits.h"
#include "workloads/gpu/compute_pipeline.h"
#include "workloads/gpu/gpu_buffer.h"
#include "workloads/gpu/gpu_error.h"
#include "workloads/gpu/shader_library.h"

namespace tallyforge {

// The name of the default GPU device, or none when there is no Vulkan loader or no usable device.
// The first call creates the process's Vulkan instance (a few tens of milliseconds); never throws.
std::optional<std::string> defaultGPUDeviceName();

// Whether a default GPU device exists; the same probe as defaultGPUDeviceName().
bool hasDefaultGPUDevice();

}  // namespace tallyforge

namespace tallyforge::gpu {

inline constexpr const char* systemVulkanLoader = "libvulkan.so.1";

// What a device is opened for: compute and off-screen drawing, or also presenting to windows
// (enables VK_KHR_swapchain where the device offers it).
enum class DeviceUse { compute, presentation };

// The default device (the first discrete GPU, else integrated, else virtual, else a CPU device)
// with one queue. Everything made from it keeps it alive. Used from one thread at a time.
class GpuDevice {
public:
    // Error kind noDevice when the loader is missing, no instance can be made, no device
    // qualifies (Vulkan 1.1, a compute queue), or the logical device or its queue cannot be made.
    static Expected<GpuDevice, GpuError> openDefault(const char* loaderName = systemVulkanLoader,
                                                     DeviceUse use = DeviceUse::compute);
    // Only the default device's name, without making a logical device.
    static Expected<std::string, GpuError> defaultDeviceName(const char* loaderName = systemVulkanLoader);

    const std::string& name() const;
    const ComputeLimits& computeLimits() const;

    // Compiles shader text; error kind compilation with the compiler's message.
    Expected<ShaderLibrary, GpuError> makeLibrary(std::string_view source, ShaderStage stage,
                                                  std::string_view sourceName) const;
    // A compute pipeline for `function` with groups of `groupWidth` invocations (1 ..
    // maxTotalThreadsPerThreadgroup). Error kind pipeline.
    Expected<ComputePipeline, GpuError> makeComputePipeline(const ShaderFunction& function,
                                                            const ComputeInterface& interface,
                                                            std::uint32_t groupWidth) const;
    // A storage buffer of `length` bytes (1 .. the device's storage buffer range). Error kind
    // allocation.
    Expected<GpuBuffer, GpuError> makeBuffer(std::uint64_t length, MemoryKind kind) const;
    // A command buffer, recording. Error kind commandBuffer.
    Expected<CommandBuffer, GpuError> makeCommandBuffer() const;

    // The device's objects, for the GPU layer's own render side (scene_renderer.cpp).
    const std::shared_ptr<const DeviceCore>& core() const { return core_; }

private:
    explicit GpuDevice(std::shared_ptr<const DeviceCore> core) : core_(std::move(core)) {}
    std::shared_ptr<const DeviceCore> core_;
};

}  // namespace tallyforge::gpu
