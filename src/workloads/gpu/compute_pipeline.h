#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {

struct DeviceCore;

// What a compute function takes: storage buffers at bindings 0 .. storageBuffers - 1 of set 0
// (the buffer indices of the shader texts), and one push-constant block of pushConstantBytes
// bytes at offset 0 (the small constant the texts pass by value).
struct ComputeInterface {
    std::uint32_t storageBuffers = 0;
    std::uint32_t pushConstantBytes = 0;
};

// A compute pipeline with its layouts and the one descriptor set its buffers are bound through.
// The group width is fixed when the pipeline is built: the shader reads it as specialization
// constant 0 (`layout(local_size_x_id = 0) in;`).
class ComputePipeline {
public:
    ComputePipeline() = default;

    std::uint32_t threadgroupWidth() const { return width_; }
    const ComputeInterface& interface() const { return interface_; }

private:
    friend class GpuDevice;
    friend class ComputeEncoder;
    std::shared_ptr<const DeviceCore> core_;
    UniqueDescriptorSetLayout setLayout_;
    UniquePipelineLayout layout_;
    UniquePipeline pipeline_;
    UniqueDescriptorPool descriptorPool_;
    VkDescriptorSet descriptorSet_ = VK_NULL_HANDLE;  // freed with the pool
    std::uint32_t width_ = 1;
    ComputeInterface interface_;
    // What each binding of the set refers to now; rewritten only when it changes, and only
    // while no work that uses the set is recorded or in flight.
    std::vector<VkBuffer> bound_;
};

}  // namespace tallyforge::gpu
