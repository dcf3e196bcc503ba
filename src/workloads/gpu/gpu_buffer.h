#pragma once

#include <cstdint>
#include <memory>

#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {

struct DeviceCore;

enum class MemoryKind {
    shared,      // host-visible and coherent, mapped for the whole life of the buffer
    gpuPrivate,  // device-local; reached by the processor only through a copy
};

// A storage buffer and its memory. Shared buffers are written before and read after GPU work
// through contents(); commitAndWait() makes the GPU's writes visible there.
class GpuBuffer {
public:
    GpuBuffer() = default;

    std::uint64_t length() const { return length_; }
    MemoryKind kind() const { return kind_; }
    // The mapped bytes of a shared buffer; null for a GPU-private one.
    void* contents() const { return contents_; }
    VkBuffer handle() const { return buffer_.get(); }

private:
    friend class GpuDevice;
    std::shared_ptr<const DeviceCore> core_;
    UniqueBuffer buffer_;
    UniqueDeviceMemory memory_;
    std::uint64_t length_ = 0;
    MemoryKind kind_ = MemoryKind::shared;
    void* contents_ = nullptr;
};

}  // namespace tallyforge::gpu
