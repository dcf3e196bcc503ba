/*
 * Builds a Vulkan compute pipeline from a shader function and a description of its buffers and
 * push constants. Requests the device cannot meet are refused first; then the set layout, the
 * pipeline layout and the pipeline are created in that order, each needing the one before. Every
 * handle goes into the result as soon as it exists, so an early return releases what was already
 * made. The result also carries the group width, interface and buffer table that the encoder
 * checks and dispatches by.
 */
#include "workloads/gpu/compute_pipeline.h"

#include <vector>

#include "workloads/gpu/device.h"
#include "workloads/gpu/device_core.h"

namespace tallyforge::gpu {
namespace {

// The default result is for refusals made here, where no Vulkan call has failed.
GpuError pipelineError(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::pipeline, std::move(message), result);
}

}  // namespace

Expected<ComputePipeline, GpuError> GpuDevice::makeComputePipeline(const ShaderFunction& function,
                                                                   const ComputeInterface& interface,
                                                                   std::uint32_t groupWidth) const {
    const DeviceCore& core = *core_;
    const VkDevice device = core.device.get();
    if (function.stage != ShaderStage::compute || function.module == VK_NULL_HANDLE) {
        return unexpected(pipelineError("the function " + function.name + " is not a compute function"));
    }
    // Zero has to be refused as well, because dispatches divide by this width.
    if (groupWidth < 1 || groupWidth > core.limits.maxTotalThreadsPerThreadgroup) {
        return unexpected(pipelineError("a group of " + std::to_string(groupWidth) +
                                        " invocations is outside the device's limit of " +
                                        std::to_string(core.limits.maxTotalThreadsPerThreadgroup)));
    }
    // Vulkan takes push constants only in multiples of 4 bytes. Zero passes and means the shader
    // has none.
    if (interface.pushConstantBytes > core.maxPushConstantsSize || interface.pushConstantBytes % 4 != 0) {
        return unexpected(pipelineError("a push-constant block of " +
                                        std::to_string(interface.pushConstantBytes) +
                                        " bytes is not possible on this device"));
    }

    ComputePipeline pipeline;
    // Sharing the core keeps the device alive as long as the pipeline, and lets an encoder
    // recognise a pipeline of another device.
    pipeline.core_ = core_;
    pipeline.width_ = groupWidth;
    pipeline.interface_ = interface;
    // Null marks an index as unset; a dispatch is refused until setBuffer() has filled every
    // entry.
    pipeline.bound_.assign(interface.storageBuffers, VK_NULL_HANDLE);

    std::vector<VkDescriptorSetLayoutBinding> bindings(interface.storageBuffers);
    for (std::uint32_t i = 0; i < interface.storageBuffers; ++i) {
        // The binding number equals the index given to setBuffer(), and the encoder writes its
        // descriptor sets by the same numbering.
        bindings[i].binding = i;
        bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // With no storage buffers this makes an empty layout, which still takes its place in the
    // pipeline layout; the encoder then binds no set.
    setInfo.bindingCount = interface.storageBuffers;
    setInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the descriptor set layout could not be created", result));
    }
    pipeline.setLayout_ = core.own(setLayout, core.fn.vkDestroyDescriptorSetLayout);

    VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, interface.pushConstantBytes};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    // A range of size zero is not valid in Vulkan, so the count drops to 0 and the pointer is
    // ignored.
    layoutInfo.pushConstantRangeCount = interface.pushConstantBytes > 0 ? 1 : 0;
    layoutInfo.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the pipeline layout could not be created", result));
    }
    pipeline.layout_ = core.own(layout, core.fn.vkDestroyPipelineLayout);

    // The group width reaches the shader as specialization constant 0, its local_size_x.
    const VkSpecializationMapEntry widthEntry{0, 0, sizeof(std::uint32_t)};
    VkSpecializationInfo specialization{};
    specialization.mapEntryCount = 1;
    specialization.pMapEntries = &widthEntry;
    specialization.dataSize = sizeof(groupWidth);
    // Points at the parameter itself, which lives until the creation call below has read it.
    specialization.pData = &groupWidth;

    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    // Dispatch base lets a grid larger than the group-count limit continue its ids in a later launch.
    pipelineInfo.flags = VK_PIPELINE_CREATE_DISPATCH_BASE_BIT;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = function.module;
    // The module's entry point is looked up under this fixed name; function.name serves only the
    // error text above.
    pipelineInfo.stage.pName = "main";
    pipelineInfo.stage.pSpecializationInfo = &specialization;
    // The raw handle is still valid here, because the pipeline object took ownership of it without
    // destroying it.
    pipelineInfo.layout = layout;
    VkPipeline handle = VK_NULL_HANDLE;
    if (const VkResult result =
            core.fn.vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &handle);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the compute pipeline could not be created", result));
    }
    pipeline.pipeline_ = core.own(handle, core.fn.vkDestroyPipeline);

    return pipeline;
}

}  // namespace tallyforge::gpu
