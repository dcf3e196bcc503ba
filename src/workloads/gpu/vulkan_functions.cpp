/*
 * Fills tables of Vulkan function pointers at run time, in the order Vulkan itself is brought up.
 * The loader library yields vkGetInstanceProcAddr, which finds the global functions, then those of
 * an instance; the instance table's vkGetDeviceProcAddr in turn finds the device and swapchain
 * functions. Every load is all or nothing: the first missing function returns an error naming it,
 * and no partly filled table reaches the caller.
 */
#include "workloads/gpu/vulkan_functions.h"

#include <string>

#include "platform/shared_library.h"

namespace tallyforge::gpu {

Expected<VulkanLibrary, std::string> VulkanLibrary::open(const char* name) {
    const auto handle = openSharedLibrary(name);
    if (!handle) return unexpected("the Vulkan loader could not be opened: " + handle.error());
    VulkanLibrary library;
    auto& fn = library.functions_;
    // The one function taken from the library by symbol; all the others are found through it,
    // directly or in steps.
    fn.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(sharedLibrarySymbol(*handle, "vkGetInstanceProcAddr"));
    if (fn.vkGetInstanceProcAddr == nullptr) {
        return unexpected(std::string("the Vulkan loader has no vkGetInstanceProcAddr"));
    }
// The list macro applies TF_LOAD to each function name, which serves as the table member, as the
// PFN_ type and, quoted, as the lookup string. No instance exists yet, hence the null handle,
// which works only for global functions.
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
// The same scheme with a real instance; the pointers found are for use with that instance and the
// objects made from it.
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
// vkGetDeviceProcAddr gives pointers tied to this one device, so a second device needs a table of
// its own.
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
// Kept apart from the instance table because a single null fails a whole load: an instance without
// the surface extensions can still fill the other table.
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
// Apart from the device table for the same reason: the lookup gives null for extension functions
// the device was not created with.
#define TF_LOAD(name)                                                                             \
    fn.name = reinterpret_cast<PFN_##name>(instanceFunctions.vkGetDeviceProcAddr(device, #name)); \
    if (fn.name == nullptr) return unexpected(std::string("the Vulkan device has no " #name));
    TF_VULKAN_SWAPCHAIN_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

}  // namespace tallyforge::gpu
