/*
 * Ranks the physical devices and picks a queue family, working only on plain values so that no
 * Vulkan call is made. The family found by chooseQueueFamily becomes part of the candidate that
 * chooseDefaultDevice then judges.
 */
#include "workloads/gpu/device_selection.h"

namespace tallyforge::gpu {
namespace {

// Lower is better. The Vulkan enum values cannot be compared directly, since they put other before
// integrated and integrated before discrete.
int rank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return 0;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return 1;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 3;
        default:
            return 4;
    }
}

}  // namespace

std::optional<std::size_t> chooseDefaultDevice(std::span<const DeviceCandidate> candidates) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const DeviceCandidate& candidate = candidates[i];
        if (candidate.apiVersion < VK_API_VERSION_1_1 || !candidate.queueFamily) continue;
        // Strictly less, so the earlier device wins a tie: integrated, discrete, discrete gives
        // index 1.
        if (!best || rank(candidate.type) < rank(candidates[*best].type)) best = i;
    }
    return best;
}

std::optional<std::uint32_t> chooseQueueFamily(std::span<const VkQueueFamilyProperties> families) {
    std::optional<std::uint32_t> computeOnly;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        const VkQueueFlags flags = families[i].queueFlags;
        if (families[i].queueCount == 0 || (flags & VK_QUEUE_COMPUTE_BIT) == 0) continue;
        if ((flags & VK_QUEUE_GRAPHICS_BIT) != 0) return i;
        // Only remembered, because a later family may add graphics: compute, then graphics with
        // compute, gives 1.
        if (!computeOnly) computeOnly = i;
    }
    return computeOnly;
}

}  // namespace tallyforge::gpu
