#include "workloads/gpu/vulkan_functions.h"

#include <dlfcn.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tallyforge::gpu {

Expected<VulkanLibrary, std::string> VulkanLibrary::open(const char* name) {
    // dlopen counts references, so one handle per name is kept, never closed.
    static std::mutex mutex;
    static std::map<std::string, void*, std::less<>> opened;
    void* handle = nullptr;
    {
        std::lock_guard lock(mutex);
        if (auto found = opened.find(name); found != opened.end()) {
            handle = found->second;
        } else {
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* reason = dlerror();
                return unexpected(std::string("the Vulkan loader could not be opened: ") +
                                  (reason != nullptr ? reason : name));
            }
            opened.emplace(name, handle);
        }
    }
    VulkanLibrary library;
    auto& fn = library.functions_;
    fn.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(handle, "vkGetInstanceProcAddr"));
    if (fn.vkGetInstanceProcAddr == nullptr) {
        return unexpected(std::string("the Vulkan loader has no vkGetInstanceProcAddr"));
    }
#define TF_LOAD(name)                                                                        \
    fn.name = reinterpret_cast<PFN_##name>(fn.vkGetInstanceProcAddr(VK_NULL_HANDLE, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan loader has no " #name));
    TF_VULKAN_GLOBAL_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return library;
}

Expected<InstanceFunctions, std::string> loadInstanceFunctions(const GlobalFunctions& global,
                                                               VkInstance instance) {
    InstanceFunctions fn;
#define TF_LOAD(name)                                                                      \
    fn.name = reinterpret_cast<PFN_##name>(global.vkGetInstanceProcAddr(instance, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan instance has no " #name));
    TF_VULKAN_INSTANCE_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

Expected<DeviceFunctions, std::string> loadDeviceFunctions(const InstanceFunctions& instanceFunctions,
                                                           VkDevice device) {
    DeviceFunctions fn;
#define TF_LOAD(name)                                                                             \
    fn.name = reinterpret_cast<PFN_##name>(instanceFunctions.vkGetDeviceProcAddr(device, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan device has no " #name));
    TF_VULKAN_DEVICE_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

Expected<SurfaceFunctions, std::string> loadSurfaceFunctions(const GlobalFunctions& global,
                                                             VkInstance instance) {
    SurfaceFunctions fn;
#define TF_LOAD(name)                                                                      \
    fn.name = reinterpret_cast<PFN_##name>(global.vkGetInstanceProcAddr(instance, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan instance has no " #name));
    TF_VULKAN_SURFACE_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

Expected<SwapchainFunctions, std::string> loadSwapchainFunctions(const InstanceFunctions& instanceFunctions,
                                                                 VkDevice device) {
    SwapchainFunctions fn;
#define TF_LOAD(name)                                                                             \
    fn.name = reinterpret_cast<PFN_##name>(instanceFunctions.vkGetDeviceProcAddr(device, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan device has no " #name));
    TF_VULKAN_SWAPCHAIN_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

}  // namespace tallyforge::gpu
