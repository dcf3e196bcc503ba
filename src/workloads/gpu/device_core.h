#pragma once

// The objects one open device is made of, shared (through shared_ptr) by everything created from
// it, so no buffer or pipeline can outlive the device it belongs to. Not part of the public layer.
#include <cstdint>
#include <optional>
#include <string>

#include "workloads/gpu/device.h"
#include "workloads/gpu/vulkan_functions.h"
#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {

// Members in creation order, so they are destroyed in reverse. The instance and the loader belong
// to the process (process_instance.h) and outlive every device.
struct DeviceCore {
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    InstanceFunctions instanceFunctions;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    std::string name;
    ComputeLimits limits;
    VkDeviceSize maxStorageBufferRange = 0;
    std::uint32_t maxPushConstantsSize = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    std::uint32_t queueFamily = 0;
    VkQueueFlags queueFlags = 0;
    UniqueDevice device;
    DeviceFunctions fn;
    bool swapchainEnabled = false;  // VK_KHR_swapchain was enabled and swapchainFunctions loaded
    SwapchainFunctions swapchainFunctions;
    VkQueue queue = VK_NULL_HANDLE;
    UniqueCommandPool commandPool;
    UniqueFence fence;  // the one submission in flight at a time

    // The first memory type among `allowed` (a requirements' bit mask) that has every `wanted`
    // property, or none.
    std::optional<std::uint32_t> memoryType(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const {
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((allowed & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & wanted) == wanted)
                return i;
        }
        return std::nullopt;
    }

    template <class Handle>
    VulkanHandle<Handle> own(Handle handle,
                             void(VKAPI_PTR* destroy)(VkDevice, Handle, const VkAllocationCallbacks*)) const {
        return VulkanHandle<Handle>(handle, DeviceChildDestroyer<Handle>{device.get(), destroy});
    }
};

}  // namespace tallyforge::gpu
