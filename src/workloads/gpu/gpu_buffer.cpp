/*
 * Creates storage buffers for GpuDevice, each with a memory allocation of its own. The length is
 * checked against the device's limit, then the buffer is created, its memory requirements choose a
 * memory type, and the memory is allocated and bound. Shared buffers are also mapped, which gives
 * the processor direct access to their bytes. Refusals come back as errors of kind allocation.
 */
#include "workloads/gpu/gpu_buffer.h"

#include <optional>

#include "workloads/gpu/device.h"
#include "workloads/gpu/device_core.h"

namespace tallyforge::gpu {
namespace {

GpuError refused(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::allocation, std::move(message), result);
}

}  // namespace

Expected<GpuBuffer, GpuError> GpuDevice::makeBuffer(std::uint64_t length, MemoryKind kind) const {
    const DeviceCore& core = *core_;
    if (length == 0) return unexpected(refused("a buffer needs at least one byte"));
    // Every buffer of this layer is bound whole as a storage buffer.
    if (length > core.maxStorageBufferRange) {
        return unexpected(refused("a buffer of " + std::to_string(length) +
                                  " bytes exceeds the device's storage buffer range of " +
                                  std::to_string(core.maxStorageBufferRange) + " bytes"));
    }

    // Each handle passes to this local as soon as it is created, so an early return releases it.
    // Holding the core as well keeps the device open until the buffer and its memory are gone.
    GpuBuffer buffer;
    buffer.core_ = core_;
    buffer.length_ = length;
    buffer.kind_ = kind;

    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = length;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                 VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer handle = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateBuffer(core.device.get(), &info, nullptr, &handle);
        result != VK_SUCCESS) {
        return unexpected(refused("the buffer could not be created", result));
    }
    buffer.buffer_ = core.own(handle, core.fn.vkDestroyBuffer);

    VkMemoryRequirements requirements{};
    core.fn.vkGetBufferMemoryRequirements(core.device.get(), handle, &requirements);
    // Coherent memory needs no explicit flush or invalidate around processor access, so a
    // host-visible type without it is not accepted for a shared buffer.
    const VkMemoryPropertyFlags wanted = kind == MemoryKind::shared
                                             ? VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                     VK_MEMORY_PROPERTY_HOST_COHERENT_BIT}
                                             : VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    const auto type = core.memoryType(requirements.memoryTypeBits, wanted);
    if (!type) return unexpected(refused("the device has no memory of the kind the buffer needs"));

    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size may exceed the requested length because of alignment, so the allocation
    // must not use length.
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkAllocateMemory(core.device.get(), &allocation, nullptr, &memory);
        result != VK_SUCCESS) {
        return unexpected(refused("the buffer's memory could not be allocated", result));
    }
    buffer.memory_ = core.own(memory, core.fn.vkFreeMemory);
    // Offset 0 meets any alignment the requirements ask for, which holds because no two buffers
    // share an allocation.
    if (const VkResult result = core.fn.vkBindBufferMemory(core.device.get(), handle, memory, 0);
        result != VK_SUCCESS) {
        return unexpected(refused("the buffer's memory could not be bound", result));
    }
    if (kind == MemoryKind::shared) {
        // Mapped until the memory is freed, which unmaps it.
        if (const VkResult result =
                core.fn.vkMapMemory(core.device.get(), memory, 0, VK_WHOLE_SIZE, 0, &buffer.contents_);
            result != VK_SUCCESS) {
            return unexpected(refused("the buffer could not be mapped", result));
        }
    }
    // For a GPU-private buffer contents_ is still null here, which is how callers can tell that it
    // has no mapping.
    return buffer;
}

}  // namespace tallyforge::gpu
