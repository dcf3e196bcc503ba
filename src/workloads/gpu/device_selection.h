#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "workloads/gpu/vulkan_functions.h"

namespace tallyforge::gpu {

// What the choice of the default device looks at, one per physical device in the loader's order.
struct DeviceCandidate {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    std::uint32_t apiVersion = 0;
    std::optional<std::uint32_t> queueFamily;  // a family with compute, none when it has none
};

// The default device: among the candidates with Vulkan 1.1 or newer and a compute queue, the first
// discrete GPU, else the first integrated, else virtual, else CPU (lavapipe), else any other.
// None when no candidate qualifies.
std::optional<std::size_t> chooseDefaultDevice(std::span<const DeviceCandidate> candidates);

// The queue family the device layer uses: the first with graphics and compute (so a render
// pipeline can share the queue), else the first with compute, else none.
std::optional<std::uint32_t> chooseQueueFamily(std::span<const VkQueueFamilyProperties> families);

}  // namespace tallyforge::gpu
