#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/expected.h"
#include "workloads/gpu/compute_pipeline.h"
#include "workloads/gpu/gpu_buffer.h"
#include "workloads/gpu/gpu_error.h"

namespace tallyforge::gpu {

struct DeviceCore;

// The descriptor sets of one recording. Every binding state a dispatch records gets a set of its
// own, written once before it is bound and never again; the pools die with the command buffer,
// after its one submission.
struct RecordedSets {
    std::vector<UniqueDescriptorPool> pools;
    std::uint32_t setsLeft = 0;  // in the newest pool
    std::uint32_t descriptorsLeft = 0;
    std::optional<GpuError> error;  // why a dispatch could not be recorded; the commit reports it
};

// Records compute work into its command buffer. Commands run in the order they are recorded, each
// seeing the memory writes of the ones before (a barrier separates them). A dispatch uses the
// buffers set for its pipeline when it is recorded; setting others afterwards affects only later
// dispatches, in this encoder or any other.
class ComputeEncoder {
public:
    void setPipeline(ComputePipeline& pipeline);
    // The buffer at `index`, a binding of the pipeline's interface.
    void setBuffer(const GpuBuffer& buffer, std::uint32_t index);
    // The pipeline's push-constant block, `length` bytes from offset 0.
    void setBytes(const void* bytes, std::uint32_t length);
    // A one-dimensional grid of `threads` invocations in whole groups of the pipeline's width;
    // invocations past `threads` in the last group must do nothing (the shader checks). Split into
    // several launches where the group count exceeds the device's limit, with ids continuing.
    void dispatchThreads(std::uint32_t threads) { dispatchThreads(0, threads); }
    // The part of such a grid from invocation `first` (a whole number of groups) on: ids run from
    // `first` to first + threads - 1, rounded up to whole groups as above.
    void dispatchThreads(std::uint32_t first, std::uint32_t threads);
    // Copies `length` bytes from the start of `source` to the start of `destination`.
    void copyBuffer(const GpuBuffer& source, const GpuBuffer& destination, std::uint64_t length);

private:
    friend class CommandBuffer;
    ComputeEncoder(const DeviceCore* core, VkCommandBuffer commands, RecordedSets* sets,
                   bool afterEarlierWork)
        : core_(core), commands_(commands), sets_(sets), pendingWrites_(afterEarlierWork) {}
    void orderAfterEarlierWrites();
    // Binds a new set holding the pipeline's buffers unless the bound one already does; false
    // (with the recording's error set) when no set could be had.
    bool bindBuffers();
    VkDescriptorSet newSet();

    const DeviceCore* core_;
    VkCommandBuffer commands_;
    RecordedSets* sets_;
    ComputePipeline* pipeline_ = nullptr;
    // What the set this encoder bound last holds, and for which pipeline.
    const ComputePipeline* setPipeline_ = nullptr;
    std::vector<VkBuffer> setBuffers_;
    bool pendingWrites_;
};

// One command buffer, recording from creation. commitAndWait() submits it once and returns when
// the device has finished it; the buffer is freed when this object dies. The device runs one
// submission at a time; command buffers are used from one thread.
class CommandBuffer {
public:
    CommandBuffer() = default;
    CommandBuffer(CommandBuffer&& other) noexcept;
    CommandBuffer& operator=(CommandBuffer&& other) noexcept;
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;
    ~CommandBuffer();

    // An encoder that appends to this buffer; encoders made later are ordered after it.
    ComputeEncoder computeEncoder();
    // Ends recording, submits, and waits without a time limit. Afterwards every write of the
    // recorded work is visible through shared buffers' contents(). Error kind submission, also
    // when a dispatch could not be recorded (then nothing is submitted).
    Expected<void, GpuError> commitAndWait();

private:
    friend class GpuDevice;
    void reset() noexcept;

    std::shared_ptr<const DeviceCore> core_;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    std::unique_ptr<RecordedSets> sets_;  // on the heap: encoders keep pointing at it across moves
    bool encoded_ = false;
    bool committed_ = false;
};

}  // namespace tallyforge::gpu
