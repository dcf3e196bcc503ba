#pragma once

// The Vulkan entry points the GPU layer calls, loaded at run time from the system loader so that a
// machine without libvulkan runs everything else and reports "no device" for the GPU benchmarks.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <string>

#include "platform/expected.h"

namespace tallyforge::gpu {

// Reachable without an instance.
#define TF_VULKAN_GLOBAL_FUNCTIONS(X) \
    X(vkCreateInstance)               \
    X(vkEnumerateInstanceVersion)     \
    X(vkEnumerateInstanceExtensionProperties)

// Reachable through an instance.
#define TF_VULKAN_INSTANCE_FUNCTIONS(X)         \
    X(vkDestroyInstance)                        \
    X(vkEnumeratePhysicalDevices)               \
    X(vkGetPhysicalDeviceProperties)            \
    X(vkGetPhysicalDeviceProperties2)           \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties)      \
    X(vkCreateDevice)                           \
    X(vkGetDeviceProcAddr)

// Reachable through a logical device.
#define TF_VULKAN_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice)                \
    X(vkGetDeviceQueue)               \
    X(vkCreateCommandPool)            \
    X(vkDestroyCommandPool)           \
    X(vkAllocateCommandBuffers)       \
    X(vkFreeCommandBuffers)           \
    X(vkBeginCommandBuffer)           \
    X(vkEndCommandBuffer)             \
    X(vkCreateFence)                  \
    X(vkDestroyFence)                 \
    X(vkResetFences)                  \
    X(vkWaitForFences)                \
    X(vkQueueSubmit)                  \
    X(vkCreateBuffer)                 \
    X(vkDestroyBuffer)                \
    X(vkGetBufferMemoryRequirements)  \
    X(vkAllocateMemory)               \
    X(vkFreeMemory)                   \
    X(vkBindBufferMemory)             \
    X(vkMapMemory)                    \
    X(vkCreateShaderModule)           \
    X(vkDestroyShaderModule)          \
    X(vkCreateDescriptorSetLayout)    \
    X(vkDestroyDescriptorSetLayout)   \
    X(vkCreatePipelineLayout)         \
    X(vkDestroyPipelineLayout)        \
    X(vkCreateComputePipelines)       \
    X(vkDestroyPipeline)              \
    X(vkCreateDescriptorPool)         \
    X(vkDestroyDescriptorPool)        \
    X(vkAllocateDescriptorSets)       \
    X(vkUpdateDescriptorSets)         \
    X(vkCmdBindPipeline)              \
    X(vkCmdBindDescriptorSets)        \
    X(vkCmdPushConstants)             \
    X(vkCmdDispatchBase)              \
    X(vkCmdPipelineBarrier)           \
    X(vkCmdCopyBuffer)                \
    X(vkCreateImage)                  \
    X(vkDestroyImage)                 \
    X(vkGetImageMemoryRequirements)   \
    X(vkBindImageMemory)              \
    X(vkCreateImageView)              \
    X(vkDestroyImageView)             \
    X(vkCreateRenderPass)             \
    X(vkDestroyRenderPass)            \
    X(vkCreateFramebuffer)            \
    X(vkDestroyFramebuffer)           \
    X(vkCreateGraphicsPipelines)      \
    X(vkCreateSemaphore)              \
    X(vkDestroySemaphore)             \
    X(vkDeviceWaitIdle)               \
    X(vkCmdBeginRenderPass)           \
    X(vkCmdEndRenderPass)             \
    X(vkCmdSetViewport)               \
    X(vkCmdSetScissor)                \
    X(vkCmdDraw)                      \
    X(vkCmdCopyImageToBuffer)

// Presentation: loaded only where the instance has the surface extensions and the device the
// swapchain extension; absent otherwise.
#define TF_VULKAN_SURFACE_FUNCTIONS(X)           \
    X(vkDestroySurfaceKHR)                       \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

#define TF_VULKAN_SWAPCHAIN_FUNCTIONS(X) \
    X(vkCreateSwapchainKHR)              \
    X(vkDestroySwapchainKHR)             \
    X(vkGetSwapchainImagesKHR)           \
    X(vkAcquireNextImageKHR)             \
    X(vkQueuePresentKHR)

#define TF_VULKAN_DECLARE_MEMBER(name) PFN_##name name = nullptr;

struct GlobalFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    TF_VULKAN_GLOBAL_FUNCTIONS(TF_VULKAN_DECLARE_MEMBER)
};

struct InstanceFunctions {
    TF_VULKAN_INSTANCE_FUNCTIONS(TF_VULKAN_DECLARE_MEMBER)
};

struct DeviceFunctions {
    TF_VULKAN_DEVICE_FUNCTIONS(TF_VULKAN_DECLARE_MEMBER)
};

struct SurfaceFunctions {
    TF_VULKAN_SURFACE_FUNCTIONS(TF_VULKAN_DECLARE_MEMBER)
};

struct SwapchainFunctions {
    TF_VULKAN_SWAPCHAIN_FUNCTIONS(TF_VULKAN_DECLARE_MEMBER)
};

#undef TF_VULKAN_DECLARE_MEMBER

// The system loader, opened once per process and never closed. Drivers keep global and
// thread-local state after vkDestroyInstance (lavapipe's LLVM among them); unloading them while
// that state is alive is what leak checkers and some drivers' own destructors trip over, so the
// loader (and with it every driver it loads) stays mapped until the process exits. A copy is a
// cheap view of that one opened library.
class VulkanLibrary {
public:
    // The library name is a parameter so tests can name one that does not exist. Fails when the
    // library or one of the global entry points is missing (a loader older than Vulkan 1.1 lacks
    // vkEnumerateInstanceVersion); a failure is not remembered, so a later call tries again.
    static Expected<VulkanLibrary, std::string> open(const char* name = "libvulkan.so.1");

    VulkanLibrary() = default;

    const GlobalFunctions& functions() const { return functions_; }

private:
    GlobalFunctions functions_;
};

// Every instance-level function, or a message naming the first one missing.
Expected<InstanceFunctions, std::string> loadInstanceFunctions(const GlobalFunctions& global,
                                                               VkInstance instance);
// The surface functions of an instance made with the surface extensions, or a message naming the
// first one missing.
Expected<SurfaceFunctions, std::string> loadSurfaceFunctions(const GlobalFunctions& global,
                                                             VkInstance instance);
// The swapchain functions of a device made with VK_KHR_swapchain.
Expected<SwapchainFunctions, std::string> loadSwapchainFunctions(const InstanceFunctions& instanceFunctions,
                                                                 VkDevice device);
// Every device-level function, or a message naming the first one missing.
Expected<DeviceFunctions, std::string> loadDeviceFunctions(const InstanceFunctions& instanceFunctions,
                                                           VkDevice device);

}  // namespace tallyforge::gpu
