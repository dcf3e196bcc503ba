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

// A compute pipeline with its layouts. Its buffers reach the shader through descriptor sets that
// each recording allocates for itself (see ComputeEncoder), so a pipeline used by several
// dispatches or command buffers never has a set rewritten under recorded work. The group width is
// fixed when the pipeline is built: the shader reads it as specialization constant 0
// (`layout(local_size_x_id = 0) in;`).
class ComputePipeline {
public:
    ComputePipeline() = default;

    std::uint32_t threadgroupWidth() const { return width_; }

private:
    friend class GpuDevice;
    friend class ComputeEncoder;
    std::shared_ptr<const DeviceCore> core_;
    UniqueDescriptorSetLayout setLayout_;
    UniquePipelineLayout layout_;
    UniquePipeline pipeline_;
    std::uint32_t width_ = 1;
    ComputeInterface interface_;
    // The buffer of each binding that the next dispatch with this pipeline uses. Only host state:
    // a dispatch copies it into a set of its recording's own.
    std::vector<VkBuffer> bound_;
};

}  // namespace tallyforge::gpu
