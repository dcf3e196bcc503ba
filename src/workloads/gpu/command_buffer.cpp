/*
 * Records compute dispatches and buffer copies into a Vulkan command buffer, then submits it and
 * blocks until the device is done. GpuDevice hands out a buffer that is already recording; its
 * encoders append commands and share one RecordedSets through a raw pointer. Buffer choices are
 * kept in the pipeline and turned into a descriptor set only when a dispatch needs one. Barriers
 * are recorded lazily, just before the next command that could depend on earlier writes. A failure
 * while recording is stored in the shared sets, makes later commands do nothing, and surfaces at
 * the commit.
 */
#include "workloads/gpu/command_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/check.h"
#include "platform/live_objects.h"
#include "workloads/gpu/device.h"
#include "workloads/gpu/device_core.h"

namespace tallyforge::gpu {
namespace {

// Reports the place of its caller, not this line.
void require(bool condition, const char* what, SourceLocation where = SourceLocation::current()) {
    requireThat(condition, "GPU layer", what, where);
}

// The two kinds of write an encoder can record: shader writes from dispatches and transfer writes
// from copies.
constexpr VkAccessFlags anyDeviceWrite = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
constexpr VkPipelineStageFlags computeAndTransfer =
    VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

// The source side is fixed to everything an encoder records, and the barrier covers all memory
// rather than named buffers, so no one has to track which buffer was written.
void memoryBarrier(const DeviceCore& core, VkCommandBuffer commands, VkPipelineStageFlags destinationStages,
                   VkAccessFlags destinationAccess) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = anyDeviceWrite;
    barrier.dstAccessMask = destinationAccess;
    core.fn.vkCmdPipelineBarrier(commands, computeAndTransfer, destinationStages, 0, 1, &barrier, 0, nullptr,
                                 0, nullptr);
}

}  // namespace

// pendingWrites_ is set by each recorded dispatch or copy and cleared here, so a barrier goes in
// only between two commands, not before the first one of a recording. Write access is part of the
// destination because two commands may write the same memory and must keep their order.
void ComputeEncoder::orderAfterEarlierWrites() {
    if (!pendingWrites_) return;
    memoryBarrier(*core_, commands_, computeAndTransfer,
                  VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                      VK_ACCESS_TRANSFER_WRITE_BIT);
    pendingWrites_ = false;
}

// Only a pointer is kept, so the pipeline has to stay in place while this encoder uses it. The
// device check matters because Vulkan handles mean nothing on another device.
void ComputeEncoder::setPipeline(ComputePipeline& pipeline) {
    require(pipeline.core_.get() == core_, "a pipeline of another device");
    pipeline_ = &pipeline;
    core_->fn.vkCmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.pipeline_.get());
}

// Nothing is recorded yet: the handle waits in the pipeline until a dispatch binds it, and it
// stays there for later encoders too. It does not own the buffer, which must live until the device
// has finished the work.
void ComputeEncoder::setBuffer(const GpuBuffer& buffer, std::uint32_t index) {
    require(pipeline_ != nullptr, "setBuffer before setPipeline");
    require(index < pipeline_->interface_.storageBuffers, "a buffer index outside the interface");
    require(buffer.handle() != VK_NULL_HANDLE, "an empty buffer");
    pipeline_->bound_[index] = buffer.handle();
}

VkDescriptorSet ComputeEncoder::newSet() {
    RecordedSets& sets = *sets_;
    const VkDevice device = core_->device.get();
    const std::uint32_t needed = pipeline_->interface_.storageBuffers;
    // Either count can run out first. A pool made for a pipeline with 2 buffers has 16 sets and 64
    // descriptors; ten sets of 6 buffers leave 6 sets but only 4 descriptors, so the eleventh
    // needs a new pool. The older pools stay in the list because recorded commands still use their
    // sets.
    if (sets.setsLeft == 0 || sets.descriptorsLeft < needed) {
        constexpr std::uint32_t setsPerPool = 16;
        // At least four descriptors are reserved per set, so a pool started by a pipeline with few
        // buffers can also serve wider ones.
        const std::uint32_t descriptors = setsPerPool * std::max<std::uint32_t>(needed, 4);
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, descriptors};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = setsPerPool;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        if (const VkResult result = core_->fn.vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool);
            result != VK_SUCCESS) {
            sets.error =
                gpuError(GpuErrorKind::submission, "the descriptor pool could not be created", result);
            return VK_NULL_HANDLE;
        }
        sets.pools.push_back(core_->own(pool, core_->fn.vkDestroyDescriptorPool));
        sets.setsLeft = setsPerPool;
        sets.descriptorsLeft = descriptors;
    }
    const VkDescriptorSetLayout layout = pipeline_->setLayout_.get();
    VkDescriptorSetAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocation.descriptorPool = sets.pools.back().get();
    allocation.descriptorSetCount = 1;
    allocation.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (const VkResult result = core_->fn.vkAllocateDescriptorSets(device, &allocation, &set);
        result != VK_SUCCESS) {
        sets.error = gpuError(GpuErrorKind::submission, "the descriptor set could not be allocated", result);
        return VK_NULL_HANDLE;
    }
    // Counted only after the allocation succeeded, so the numbers match what the newest pool
    // really has left.
    --sets.setsLeft;
    sets.descriptorsLeft -= needed;

    // Sized up front: the writes point into infos, and a vector that grew would leave those
    // pointers dangling before the update call reads them.
    std::vector<VkDescriptorBufferInfo> infos(needed);
    std::vector<VkWriteDescriptorSet> writes(needed);
    for (std::uint32_t i = 0; i < needed; ++i) {
        infos[i] = {pipeline_->bound_[i], 0, VK_WHOLE_SIZE};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    core_->fn.vkUpdateDescriptorSets(device, needed, writes.data(), 0, nullptr);
    return set;
}

bool ComputeEncoder::bindBuffers() {
    if (pipeline_->interface_.storageBuffers == 0) return true;
    // Handles are compared by value, so setting the same buffers again costs no new set. A new
    // encoder has no set pipeline yet and therefore binds on its first dispatch that uses buffers.
    if (setPipeline_ == pipeline_ && setBuffers_ == pipeline_->bound_) return true;
    const VkDescriptorSet set = newSet();
    if (set == VK_NULL_HANDLE) return false;
    core_->fn.vkCmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->layout_.get(), 0,
                                      1, &set, 0, nullptr);
    // A copy of the handles is remembered, not a reference, so that a later setBuffer() shows up
    // as a difference.
    setPipeline_ = pipeline_;
    setBuffers_ = pipeline_->bound_;
    return true;
}

// Unlike buffers, the bytes are recorded at once, so the caller's memory may be reused after the
// call. Vulkan requires the size to be a multiple of 4 and greater than zero, hence the early
// return for an empty block.
void ComputeEncoder::setBytes(const void* bytes, std::uint32_t length) {
    require(pipeline_ != nullptr, "setBytes before setPipeline");
    require(length <= pipeline_->interface_.pushConstantBytes && length % 4 == 0,
            "more bytes than the push-constant block holds");
    if (length == 0) return;
    core_->fn.vkCmdPushConstants(commands_, pipeline_->layout_.get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, length,
                                 bytes);
}

void ComputeEncoder::dispatchThreads(std::uint32_t first, std::uint32_t threads) {
    require(pipeline_ != nullptr, "dispatchThreads before setPipeline");
    require(first % pipeline_->width_ == 0, "a dispatch that starts inside a group");
    require(std::find(pipeline_->bound_.begin(), pipeline_->bound_.end(), VK_NULL_HANDLE) ==
                pipeline_->bound_.end(),
            "a dispatch with a buffer index left unset");
    // After a failed dispatch nothing more is recorded: the commit refuses the whole buffer.
    if (threads == 0 || sets_->error) return;
    // Binding comes before the barrier, so when no set can be had, nothing is recorded and
    // pendingWrites_ keeps its value.
    if (!bindBuffers()) return;
    orderAfterEarlierWrites();
    // Starting at 128 with 100 threads and a width of 64 gives first group 2 and 2 groups, so ids
    // 128 to 255 run. The 64-bit width keeps the rounding sum from wrapping for thread counts near
    // the 32-bit limit.
    const std::uint64_t width = pipeline_->width_;
    const std::uint64_t firstGroup = first / width;
    const std::uint64_t groups = (threads + width - 1) / width;
    const std::uint64_t perLaunch = core_->limits.maxGroupCountX;
    // With a limit of 65535, 70000 groups become launches of 65535 and 4465. No barrier separates
    // them, because they are parts of one dispatch and may overlap.
    for (std::uint64_t base = 0; base < groups; base += perLaunch) {
        const auto count = static_cast<std::uint32_t>(std::min(perLaunch, groups - base));
        core_->fn.vkCmdDispatchBase(commands_, static_cast<std::uint32_t>(firstGroup + base), 0, 0, count, 1,
                                    1);
    }
    pendingWrites_ = true;
}

void ComputeEncoder::copyBuffer(const GpuBuffer& source, const GpuBuffer& destination, std::uint64_t length) {
    require(length <= source.length() && length <= destination.length(), "a copy past a buffer's end");
    if (length == 0 || sets_->error) return;
    orderAfterEarlierWrites();
    const VkBufferCopy region{0, 0, length};
    core_->fn.vkCmdCopyBuffer(commands_, source.handle(), destination.handle(), 1, &region);
    pendingWrites_ = true;
}

// Taking the handle and leaving null behind means the moved-from object frees nothing. Encoders
// made earlier stay usable, since the core and the sets they point at do not move.
CommandBuffer::CommandBuffer(CommandBuffer&& other) noexcept
    : core_(std::move(other.core_)),
      commands_(std::exchange(other.commands_, VK_NULL_HANDLE)),
      sets_(std::move(other.sets_)),
      encoded_(other.encoded_),
      committed_(other.committed_) {}

CommandBuffer& CommandBuffer::operator=(CommandBuffer&& other) noexcept {
    // Without this test, a self-assignment would free the very commands it is about to take over.
    if (this != &other) {
        reset();
        core_ = std::move(other.core_);
        commands_ = std::exchange(other.commands_, VK_NULL_HANDLE);
        sets_ = std::move(other.sets_);
        encoded_ = other.encoded_;
        committed_ = other.committed_;
    }
    return *this;
}

CommandBuffer::~CommandBuffer() {
    reset();
}

void CommandBuffer::reset() noexcept {
    if (commands_ != VK_NULL_HANDLE) {
        // Freeing needs the function table, device and pool of the core, so the core is released
        // last.
        core_->fn.vkFreeCommandBuffers(core_->device.get(), core_->commandPool.get(), 1, &commands_);
        commands_ = VK_NULL_HANDLE;
        countObjectDestroyed(LiveObjectKind::vulkan);
    }
    sets_.reset();  // after the commands that use them, before the device they belong to
    core_.reset();
}

ComputeEncoder CommandBuffer::computeEncoder() {
    require(commands_ != VK_NULL_HANDLE && !committed_, "an encoder of a committed command buffer");
    // The second and later encoders start with writes pending, even if the earlier one recorded
    // nothing; that costs at most one needless barrier.
    const bool afterEarlierWork = encoded_;
    encoded_ = true;
    return ComputeEncoder(core_.get(), commands_, sets_.get(), afterEarlierWork);
}

Expected<void, GpuError> CommandBuffer::commitAndWait() {
    require(commands_ != VK_NULL_HANDLE && !committed_, "a command buffer committed twice");
    // Set before any step can fail, so a failed commit cannot be retried: the work has to be
    // recorded again in a new command buffer.
    committed_ = true;
    if (sets_->error) return unexpected(*sets_->error);
    const DeviceCore& core = *core_;
    // Device writes become visible to the processor only through a barrier to the host.
    memoryBarrier(core, commands_, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
    if (const VkResult result = core.fn.vkEndCommandBuffer(commands_); result != VK_SUCCESS) {
        return unexpected(gpuError(GpuErrorKind::submission, "the commands could not be recorded", result));
    }
    // The core has a single fence that every commit reuses. It is still signalled from the
    // previous wait, and Vulkan demands an unsignalled one at submission.
    const VkFence fence = core.fence.get();
    if (const VkResult result = core.fn.vkResetFences(core.device.get(), 1, &fence); result != VK_SUCCESS) {
        return unexpected(gpuError(GpuErrorKind::submission, "the fence could not be reset", result));
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands_;
    if (const VkResult result = core.fn.vkQueueSubmit(core.queue, 1, &submit, fence); result != VK_SUCCESS) {
        return unexpected(gpuError(GpuErrorKind::submission, "the commands could not be submitted", result));
    }
    if (const VkResult result = core.fn.vkWaitForFences(core.device.get(), 1, &fence, VK_TRUE, UINT64_MAX);
        result != VK_SUCCESS) {
        return unexpected(
            gpuError(GpuErrorKind::submission, "the device did not finish the commands", result));
    }
    return {};
}

Expected<CommandBuffer, GpuError> GpuDevice::makeCommandBuffer() const {
    const DeviceCore& core = *core_;
    VkCommandBufferAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocation.commandPool = core.commandPool.get();
    allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocation.commandBufferCount = 1;
    CommandBuffer buffer;
    if (const VkResult result =
            core.fn.vkAllocateCommandBuffers(core.device.get(), &allocation, &buffer.commands_);
        result != VK_SUCCESS) {
        // The buffer has no core yet, so a handle left here would make its destructor reach
        // through a null pointer.
        buffer.commands_ = VK_NULL_HANDLE;
        return unexpected(
            gpuError(GpuErrorKind::commandBuffer, "no command buffer could be allocated", result));
    }
    // From here on the destructor can clean up. Core and count are set before recording begins, so
    // a failed begin still frees the commands and keeps the live count balanced.
    buffer.core_ = core_;
    buffer.sets_ = std::make_unique<RecordedSets>();
    countObjectCreated(LiveObjectKind::vulkan);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Matches the rule that a command buffer is committed only once.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (const VkResult result = core.fn.vkBeginCommandBuffer(buffer.commands_, &begin);
        result != VK_SUCCESS) {
        return unexpected(
            gpuError(GpuErrorKind::commandBuffer, "the command buffer could not begin", result));
    }
    return buffer;
}

}  // namespace tallyforge::gpu
