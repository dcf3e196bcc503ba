/*
 * Keeps one Vulkan instance per loader name, made on the first request that succeeds and handed
 * out as the same pointer from then on. A request takes the lock and looks in the map; on a miss
 * it opens the loader, checks its version, matches the surface extensions on offer against the
 * displays the environment names, creates the instance and loads its entry points. The instance
 * enters the map after the last of these steps, so a failure leaves the map as it was and the next
 * request tries again.
 */
#include "workloads/gpu/process_instance.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace tallyforge::gpu {
namespace {

GpuError noDevice(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::noDevice, std::move(message), result);
}

// Vulkan's two-call pattern: the first call asks for the count, the second fills the array. A
// result other than VK_SUCCESS, VK_INCOMPLETE included, gives an empty list, so the instance is
// then made without surface extensions instead of being refused.
std::vector<std::string> offeredInstanceExtensions(const GlobalFunctions& global) {
    std::uint32_t count = 0;
    if (global.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return {};
    std::vector<VkExtensionProperties> offered(count);
    if (global.vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data()) != VK_SUCCESS)
        return {};
    // The second call writes back how many entries it filled, which can be fewer than the first
    // one announced.
    offered.resize(count);
    std::vector<std::string> names;
    names.reserve(offered.size());
    for (const auto& extension : offered) names.emplace_back(extension.extensionName);
    return names;
}

// A variable set to the empty string counts as not set.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

NamedDisplays namedDisplays() {
    return {.x11 = named("DISPLAY"), .wayland = named("WAYLAND_DISPLAY")};
}

std::vector<std::string> chooseSurfaceExtensions(const std::vector<std::string>& offered,
                                                 NamedDisplays displays) {
    const auto has = [&offered](std::string_view name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    // A platform surface is useless without the generic one.
    if (!has("VK_KHR_surface")) return {};
    // With both displays named but just VK_KHR_surface and VK_KHR_xcb_surface offered, the result
    // is those two, the generic one first.
    std::vector<std::string> chosen;
    const auto add = [&](const char* name) {
        if (has(name)) chosen.emplace_back(name);
    };
    if (displays.x11) {
        add("VK_KHR_xcb_surface");
        add("VK_KHR_xlib_surface");
    }
    if (displays.wayland) add("VK_KHR_wayland_surface");
    if (chosen.empty()) return {};
    chosen.insert(chosen.begin(), "VK_KHR_surface");
    return chosen;
}

namespace {

Expected<std::unique_ptr<ProcessInstance>, GpuError> createInstance(const char* loaderName) {
    auto library = VulkanLibrary::open(loaderName);
    if (!library) return unexpected(noDevice(library.error()));
    auto made = std::make_unique<ProcessInstance>();
    made->global = library->functions();
    const GlobalFunctions& global = made->global;

    std::uint32_t loaderVersion = 0;
    if (global.vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS ||
        loaderVersion < VK_API_VERSION_1_1) {
        return unexpected(noDevice("the Vulkan loader is older than 1.1"));
    }
    made->surfaceExtensions = chooseSurfaceExtensions(offeredInstanceExtensions(global), namedDisplays());
    // These pointers borrow the strings in made->surfaceExtensions, which must stay unchanged
    // until vkCreateInstance has read them.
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
    if (const VkResult result = global.vkCreateInstance(&instanceInfo, nullptr, &instance);
        result != VK_SUCCESS) {
        return unexpected(noDevice("no Vulkan instance could be created", result));
    }
    // From here on a live VkInstance exists, and ProcessInstance has no destructor that would
    // release it, so a failure path has to destroy it by hand.
    auto functions = loadInstanceFunctions(global, instance);
    if (!functions) {
        // An instance without its own entry points cannot be used; release it at once.
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(
            global.vkGetInstanceProcAddr(instance, "vkDestroyInstance"));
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
    // Held through createInstance as well, so two threads asking for the same loader cannot both
    // create an instance; the second waits and finds the first one's.
    std::lock_guard lock(mutex);
    if (auto found = instances->find(loaderName); found != instances->end()) return found->second.get();
    auto made = createInstance(loaderName);
    if (!made) return unexpected(made.error());
    // Moving the unique_ptr into the map leaves the object at its heap address, so this pointer
    // stays valid.
    const ProcessInstance* instance = made->get();
    instances->emplace(loaderName, std::move(*made));
    return instance;
}

}  // namespace tallyforge::gpu
