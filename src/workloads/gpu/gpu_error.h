#pragma once

#include <string>
#include <string_view>

#include "workloads/gpu/vulkan_functions.h"

namespace tallyforge::gpu {

// Which step of the GPU layer failed; callers map each to their own outcome.
enum class GpuErrorKind {
    noDevice,       // no loader, no instance, no usable device, no logical device or queue
    compilation,    // the shader text did not compile; the message is the compiler's
    pipeline,       // a pipeline or one of its layouts could not be built
    allocation,     // a buffer or its memory was refused
    commandBuffer,  // no command buffer could be had
    submission,     // submitting or waiting for the work failed (device lost, out of memory)
};

std::string_view toString(GpuErrorKind kind);
// The enumerator's name, e.g. "VK_ERROR_DEVICE_LOST", or the number for one not listed.
std::string vkResultName(VkResult result);

struct GpuError {
    GpuErrorKind kind = GpuErrorKind::noDevice;
    std::string message;
    VkResult result = VK_SUCCESS;  // VK_SUCCESS when no Vulkan call failed (compiler, limits)

    // The message, followed by " (VK_...)" when a Vulkan call failed.
    std::string text() const;
};

GpuError gpuError(GpuErrorKind kind, std::string message, VkResult result = VK_SUCCESS);

}  // namespace tallyforge::gpu
