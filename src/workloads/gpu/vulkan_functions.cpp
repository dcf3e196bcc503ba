#include "workloads/gpu/vulkan_functions.h"

#include <dlfcn.h>

#include <utility>

namespace tallyforge::gpu {

Expected<VulkanLibrary, std::string> VulkanLibrary::open(const char* name) {
    VulkanLibrary library;
    library.handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        const char* reason = dlerror();
        return unexpected(std::string("the Vulkan loader could not be opened: ") +
                          (reason != nullptr ? reason : name));
    }
    auto& fn = library.functions_;
    fn.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library.handle_, "vkGetInstanceProcAddr"));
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

VulkanLibrary::VulkanLibrary(VulkanLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), functions_(std::exchange(other.functions_, {})) {}

VulkanLibrary& VulkanLibrary::operator=(VulkanLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        functions_ = std::exchange(other.functions_, {});
    }
    return *this;
}

VulkanLibrary::~VulkanLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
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

}  // namespace tallyforge::gpu
