/*
 * Opens the default Vulkan device in two stages that fill one DeviceCore. The first stage takes
 * the process's instance, picks a physical device and queue family and records their limits; the
 * second makes the logical device, its function table, queue, command pool and fence from those
 * choices. GpuDevice::openDefault runs both and shares the finished core, while defaultDeviceName
 * stops after the first. A failure at either stage comes back as a GpuError of kind noDevice, and
 * whatever the core already owns is released with it.
 */
#include "workloads/gpu/device.h"

#include <algorithm>
#include <vector>

#include "workloads/gpu/device_core.h"
#include "workloads/gpu/device_selection.h"
#include "workloads/gpu/process_instance.h"

namespace tallyforge::gpu {
namespace {

// The default result, VK_SUCCESS, marks a failure that no Vulkan call reported, so
// GpuError::text() adds no result name to the message.
GpuError noDevice(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::noDevice, std::move(message), result);
}

// Takes the process's instance and picks the default physical device with its facts.
Expected<void, GpuError> openInstanceAndChoose(DeviceCore& core, const char* loaderName) {
    auto shared = processInstance(loaderName);
    if (!shared) return unexpected(shared.error());
    core.getInstanceProcAddr = (*shared)->global.vkGetInstanceProcAddr;
    core.instanceFunctions = (*shared)->functions;
    core.instance = (*shared)->instance;
    const InstanceFunctions& fn = core.instanceFunctions;
    VkInstance instance = core.instance;

    // The first call only asks for the count and the second fills the array. The list can change
    // in between: fewer devices are handled by the resize, and more give VK_INCOMPLETE, which is
    // accepted because the entries that were written are still usable. With no devices at all the
    // loop below does nothing and the choice reports the error.
    std::uint32_t count = 0;
    VkResult result = fn.vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (result == VK_SUCCESS && count > 0) {
        result = fn.vkEnumeratePhysicalDevices(instance, &count, devices.data());
        devices.resize(count);
    }
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return unexpected(noDevice("the Vulkan devices could not be listed", result));
    }

    // Both vectors run parallel to devices, one entry per device in the same order, so the index
    // that chooseDefaultDevice returns is valid in all three. Skipping a device in this loop would
    // break that.
    std::vector<DeviceCandidate> candidates;
    std::vector<std::vector<VkQueueFamilyProperties>> familiesOf;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        fn.vkGetPhysicalDeviceProperties(device, &properties);
        std::uint32_t familyCount = 0;
        fn.vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        fn.vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
        families.resize(familyCount);
        candidates.push_back({properties.deviceType, properties.apiVersion, chooseQueueFamily(families)});
        familiesOf.push_back(std::move(families));
    }
    const auto chosen = chooseDefaultDevice(candidates);
    if (!chosen) return unexpected(noDevice("no Vulkan 1.1 device with a compute queue"));

    // The queue family can be dereferenced unchecked because chooseDefaultDevice passes over
    // candidates without one.
    core.physicalDevice = devices[*chosen];
    core.queueFamily = *candidates[*chosen].queueFamily;
    core.queueFlags = familiesOf[*chosen][core.queueFamily].queueFlags;

    // The subgroup size is only reachable by chaining this struct to the version 2 query. Both
    // belong to core Vulkan 1.1, so the query has to come after the choice, which drops older
    // devices.
    VkPhysicalDeviceSubgroupProperties subgroup{};
    subgroup.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &subgroup;
    fn.vkGetPhysicalDeviceProperties2(core.physicalDevice, &properties);
    const VkPhysicalDeviceLimits& limits = properties.properties.limits;
    core.name = properties.properties.deviceName;
    core.limits.threadExecutionWidth = subgroup.subgroupSize;
    // A group here is a row along x, so its width is bound both by the total invocations and by
    // the x size: with 1024 invocations and an x size of 512 the limit is 512. The floor of 1
    // keeps the range of valid widths from being empty.
    core.limits.maxTotalThreadsPerThreadgroup = std::max<std::uint32_t>(
        1, std::min(limits.maxComputeWorkGroupInvocations, limits.maxComputeWorkGroupSize[0]));
    core.limits.maxGroupCountX = std::max<std::uint32_t>(1, limits.maxComputeWorkGroupCount[0]);
    core.maxStorageBufferRange = limits.maxStorageBufferRange;
    core.maxPushConstantsSize = limits.maxPushConstantsSize;
    fn.vkGetPhysicalDeviceMemoryProperties(core.physicalDevice, &core.memory);
    return {};
}

// Any failure, including a list that grew between the two calls (VK_INCOMPLETE), reads as not
// offered. The caller then opens the device without a swapchain instead of failing.
bool offersSwapchain(const DeviceCore& core) {
    auto enumerate = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
        core.getInstanceProcAddr(core.instance, "vkEnumerateDeviceExtensionProperties"));
    if (enumerate == nullptr) return false;
    std::uint32_t count = 0;
    if (enumerate(core.physicalDevice, nullptr, &count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkExtensionProperties> offered(count);
    if (enumerate(core.physicalDevice, nullptr, &count, offered.data()) != VK_SUCCESS) return false;
    offered.resize(count);
    return std::any_of(offered.begin(), offered.end(), [](const VkExtensionProperties& extension) {
        // The string_view makes this a comparison of characters; comparing the array with the
        // macro directly would compare addresses.
        return std::string_view(extension.extensionName) == VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    });
}

// The steps depend on each other: the function table needs the device, and the queue, pool and
// fence need the table. Each object passes to core as soon as it exists, so a later early return
// leaves its destruction to core.
Expected<void, GpuError> openLogicalDevice(DeviceCore& core, bool wantSwapchain) {
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = core.queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    // Asking vkCreateDevice for an extension the device lacks makes it fail, so the extension is
    // requested only when offered. Callers learn the result from swapchainEnabled, not from an
    // error.
    const bool swapchain = wantSwapchain && offersSwapchain(core);
    if (swapchain) {
        deviceInfo.enabledExtensionCount = 1;
        deviceInfo.ppEnabledExtensionNames = &swapchainExtension;
    }
    VkDevice device = VK_NULL_HANDLE;
    if (const VkResult result =
            core.instanceFunctions.vkCreateDevice(core.physicalDevice, &deviceInfo, nullptr, &device);
        result != VK_SUCCESS) {
        return unexpected(noDevice("the Vulkan device could not be opened", result));
    }
    auto functions = loadDeviceFunctions(core.instanceFunctions, device);
    if (!functions) {
        // The device is not yet owned by core here, and the table that would hold its destroy
        // function failed to load, so that one function is looked up separately.
        auto destroy = reinterpret_cast<PFN_vkDestroyDevice>(
            core.instanceFunctions.vkGetDeviceProcAddr(device, "vkDestroyDevice"));
        if (destroy != nullptr) destroy(device, nullptr);
        return unexpected(noDevice(functions.error()));
    }
    // The table is stored first because the device's destroyer is taken from it, and the device
    // before any call to core.own(), which copies the device handle into each destroyer.
    core.fn = *functions;
    core.device = UniqueDevice(device, RootDestroyer<VkDevice>{core.fn.vkDestroyDevice});
    if (swapchain) {
        // Failing to load these functions is not an error: swapchainEnabled stays false and the
        // device remains usable for compute.
        if (auto loaded = loadSwapchainFunctions(core.instanceFunctions, device)) {
            core.swapchainFunctions = *loaded;
            core.swapchainEnabled = true;
        }
    }

    // Index 0 is the only queue requested above. It belongs to the device and has no destroy call,
    // hence the plain handle.
    core.fn.vkGetDeviceQueue(device, core.queueFamily, 0, &core.queue);
    if (core.queue == VK_NULL_HANDLE) return unexpected(noDevice("the Vulkan device has no queue"));

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Transient tells the driver that command buffers from this pool are short-lived. Without the
    // reset flag they cannot be reset one by one, only together with the pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = core.queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
        result != VK_SUCCESS) {
        return unexpected(noDevice("the Vulkan command pool could not be created", result));
    }
    core.commandPool = core.own(pool, core.fn.vkDestroyCommandPool);

    // No flags, so the fence starts unsignalled; a wait before the first submission would not be
    // satisfied.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateFence(device, &fenceInfo, nullptr, &fence);
        result != VK_SUCCESS) {
        return unexpected(noDevice("the Vulkan fence could not be created", result));
    }
    core.fence = core.own(fence, core.fn.vkDestroyFence);
    return {};
}

}  // namespace

// The core becomes shared and const only once it is complete. On an error the local pointer is its
// sole owner, so returning tears down what was opened so far.
Expected<GpuDevice, GpuError> GpuDevice::openDefault(const char* loaderName, DeviceUse use) {
    auto core = std::make_shared<DeviceCore>();
    if (auto opened = openInstanceAndChoose(*core, loaderName); !opened) {
        return unexpected(opened.error());
    }
    if (auto opened = openLogicalDevice(*core, use == DeviceUse::presentation); !opened) {
        return unexpected(opened.error());
    }
    return GpuDevice(std::move(core));
}

// The core lives on the stack and its device, pool and fence stay empty, so nothing but the copied
// name leaves this call.
Expected<std::string, GpuError> GpuDevice::defaultDeviceName(const char* loaderName) {
    DeviceCore core;
    if (auto opened = openInstanceAndChoose(core, loaderName); !opened) {
        return unexpected(opened.error());
    }
    return core.name;
}

// The reference points into the core, so it stays valid as long as this device or anything else
// sharing the core exists.
const std::string& GpuDevice::name() const {
    return core_->name;
}

const ComputeLimits& GpuDevice::computeLimits() const {
    return core_->limits;
}

}  // namespace tallyforge::gpu

namespace tallyforge {

// Every error becomes an empty optional, so the reason is lost; openDefault reports it.
std::optional<std::string> defaultGPUDeviceName() {
    auto name = gpu::GpuDevice::defaultDeviceName();
    if (!name) return std::nullopt;
    return std::move(*name);
}

bool hasDefaultGPUDevice() {
    return gpu::GpuDevice::defaultDeviceName().has_value();
}

}  // namespace tallyforge
