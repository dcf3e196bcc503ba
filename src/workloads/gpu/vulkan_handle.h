#pragma once

#include <utility>

#include "platform/live_objects.h"
#include "workloads/gpu/vulkan_functions.h"

namespace tallyforge::gpu {

// Destroys an object that belongs to a device (buffer, memory, pipeline, ...). The function
// pointer has the shape every vkDestroy*/vkFree* of a device child shares.
template <class Handle>
struct DeviceChildDestroyer {
    VkDevice device = VK_NULL_HANDLE;
    void(VKAPI_PTR* destroy)(VkDevice, Handle, const VkAllocationCallbacks*) = nullptr;
    void operator()(Handle handle) const noexcept { destroy(device, handle, nullptr); }
};

// Destroys an object that has no parent handle (an instance or a logical device).
template <class Handle>
struct RootDestroyer {
    void(VKAPI_PTR* destroy)(Handle, const VkAllocationCallbacks*) = nullptr;
    void operator()(Handle handle) const noexcept { destroy(handle, nullptr); }
};

// The one owner of a Vulkan object: destroys it exactly once, when the holder dies or is
// reassigned. Move-only; a moved-from holder is empty. Its parent (the device, the instance) must
// outlive it: owners declare their members in creation order so they die in reverse. Owned
// objects are counted as live Vulkan objects (in builds that count them).
template <class Handle, class Destroyer = DeviceChildDestroyer<Handle>>
class VulkanHandle {
public:
    VulkanHandle() = default;
    VulkanHandle(Handle handle, Destroyer destroyer) noexcept : handle_(handle), destroyer_(destroyer) {
        if (handle_ != Handle{VK_NULL_HANDLE}) countObjectCreated(LiveObjectKind::vulkan);
    }
    VulkanHandle(VulkanHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Handle{VK_NULL_HANDLE})), destroyer_(other.destroyer_) {}
    VulkanHandle& operator=(VulkanHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Handle{VK_NULL_HANDLE});
            destroyer_ = other.destroyer_;
        }
        return *this;
    }
    VulkanHandle(const VulkanHandle&) = delete;
    VulkanHandle& operator=(const VulkanHandle&) = delete;
    ~VulkanHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Handle{VK_NULL_HANDLE}; }

    // Gives up ownership without destroying; the caller becomes the owner.
    Handle release() noexcept {
        if (handle_ != Handle{VK_NULL_HANDLE}) countObjectDestroyed(LiveObjectKind::vulkan);
        return std::exchange(handle_, Handle{VK_NULL_HANDLE});
    }

    void reset() noexcept {
        if (handle_ != Handle{VK_NULL_HANDLE}) {
            destroyer_(std::exchange(handle_, Handle{VK_NULL_HANDLE}));
            countObjectDestroyed(LiveObjectKind::vulkan);
        }
    }

private:
    Handle handle_{VK_NULL_HANDLE};
    Destroyer destroyer_{};
};

using UniqueInstance = VulkanHandle<VkInstance, RootDestroyer<VkInstance>>;
using UniqueDevice = VulkanHandle<VkDevice, RootDestroyer<VkDevice>>;
using UniqueCommandPool = VulkanHandle<VkCommandPool>;
using UniqueFence = VulkanHandle<VkFence>;
using UniqueBuffer = VulkanHandle<VkBuffer>;
using UniqueDeviceMemory = VulkanHandle<VkDeviceMemory>;
using UniqueShaderModule = VulkanHandle<VkShaderModule>;
using UniqueDescriptorSetLayout = VulkanHandle<VkDescriptorSetLayout>;
using UniquePipelineLayout = VulkanHandle<VkPipelineLayout>;
using UniquePipeline = VulkanHandle<VkPipeline>;
using UniqueDescriptorPool = VulkanHandle<VkDescriptorPool>;
using UniqueImage = VulkanHandle<VkImage>;
using UniqueImageView = VulkanHandle<VkImageView>;
using UniqueRenderPass = VulkanHandle<VkRenderPass>;
using UniqueFramebuffer = VulkanHandle<VkFramebuffer>;
using UniqueSemaphore = VulkanHandle<VkSemaphore>;
using UniqueSwapchain = VulkanHandle<VkSwapchainKHR>;

}  // namespace tallyforge::gpu
