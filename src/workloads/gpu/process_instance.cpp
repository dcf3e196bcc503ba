#include "workloads/gpu/process_instance.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tallyforge::gpu {
namespace {

GpuError noDevice(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::noDevice, std::move(message), result);
}

// The surface extensions a window may need, enabled where the loader offers them.
constexpr const char* kSurfaceExtensions[] = {"VK_KHR_surface", "VK_KHR_xcb_surface", "VK_KHR_xlib_surface",
                                              "VK_KHR_wayland_surface"};

std::vector<std::string> offeredSurfaceExtensions(const GlobalFunctions& global) {
    std::uint32_t count = 0;
    if (global.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return {};
    std::vector<VkExtensionProperties> offered(count);
    if (global.vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data()) != VK_SUCCESS) return {};
    offered.resize(count);
    std::vector<std::string> chosen;
    for (const char* wanted : kSurfaceExtensions) {
        for (const auto& extension : offered) {
            if (std::string_view(extension.extensionName) == wanted) chosen.emplace_back(wanted);
        }
    }
    // A platform surface is useless without the generic one.
    if (chosen.empty() || chosen.front() != "VK_KHR_surface") chosen.clear();
    if (chosen.size() == 1) chosen.clear();
    return chosen;
}

Expected<std::unique_ptr<ProcessInstance>, GpuError> createInstance(const char* loaderName) {
    auto library = VulkanLibrary::open(loaderName);
    if (!library) return unexpected(noDevice(library.error()));
    auto made = std::make_unique<ProcessInstance>();
    made->global = library->functions();
    const GlobalFunctions& global = made->global;

    std::uint32_t loaderVersion = 0;
    if (global.vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS || loaderVersion < VK_API_VERSION_1_1) {
        return unexpected(noDevice("the Vulkan loader is older than 1.1"));
    }
    made->surfaceExtensions = offeredSurfaceExtensions(global);
    std::vector<const char*> extensionNames;
    for (const auto& name : made->surfaceExtensions) extensionNames.push_back(name.c_str());

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Tallyforge";
    application.pEngineName = "Tallyforge";
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &application;
    instanceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensionNames.size());
    instanceInfo.ppEnabledExtensionNames = extensionNames.empty() ? nullptr : extensionNames.data();
    VkInstance instance = VK_NULL_HANDLE;
    if (const VkResult result = global.vkCreateInstance(&instanceInfo, nullptr, &instance); result != VK_SUCCESS) {
        return unexpected(noDevice("no Vulkan instance could be created", result));
    }
    auto functions = loadInstanceFunctions(global, instance);
    if (!functions) {
        // An instance without its own entry points cannot be used; release it at once.
        auto destroy =
            reinterpret_cast<PFN_vkDestroyInstance>(global.vkGetInstanceProcAddr(instance, "vkDestroyInstance"));
        if (destroy != nullptr) destroy(instance, nullptr);
        return unexpected(noDevice(functions.error()));
    }
    made->functions = *functions;
    made->instance = instance;
    return made;
}

}  // namespace

Expected<const ProcessInstance*, GpuError> processInstance(const char* loaderName) {
    static std::mutex mutex;
    // Never destroyed: the instances live as long as the process (see the header).
    static auto* instances = new std::map<std::string, std::unique_ptr<ProcessInstance>, std::less<>>();
    std::lock_guard lock(mutex);
    if (auto found = instances->find(loaderName); found != instances->end()) return found->second.get();
    auto made = createInstance(loaderName);
    if (!made) return unexpected(made.error());
    const ProcessInstance* instance = made->get();
    instances->emplace(loaderName, std::move(*made));
    return instance;
}

}  // namespace tallyforge::gpu
