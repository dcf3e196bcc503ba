/*
 * Draws lists of SceneUniforms with Vulkan, one four-vertex strip per entry, either into an image
 * whose pixels can be read back or into the images of a window's swapchain. Both targets build a
 * ScenePipeline for the layout their image must end in, and hand it a framebuffer to record into.
 * FrameCommands carries one frame from recording to completion and blocks until the GPU is done,
 * so the frames of a target do not overlap. For a window, a successful acquire() must come before
 * render(): it picks the image index, starts the semaphore that render() waits on, and rebuilds
 * the swapchain when needed.
 */
#include "workloads/gpu/scene_renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "workloads/gpu/device_core.h"
#include "workloads/gpu/scene_shader_texts.h"

namespace tallyforge::gpu {
namespace {

// The default result is for failures found by a check here rather than reported by a Vulkan call,
// such as a queue that cannot draw.
GpuError pipelineError(std::string message, VkResult result = VK_SUCCESS) {
    return gpuError(GpuErrorKind::pipeline, std::move(message), result);
}

// Used where the caller returns plain text instead of a GpuError, so the Vulkan result has to
// travel inside the message.
std::string failureText(const char* what, VkResult result) {
    return std::string(what) + " (" + vkResultName(result) + ")";
}

// A command buffer of the device's pool for one frame: the only object a frame allocates.
class FrameCommands {
public:
    // Keeps a reference, not a share, so the core must outlive this object. The targets pass the
    // core they hold themselves.
    explicit FrameCommands(const DeviceCore& core) : core_(core) {}
    // A copy would free the same command buffer twice.
    FrameCommands(const FrameCommands&) = delete;
    FrameCommands& operator=(const FrameCommands&) = delete;
    // The handle is null if begin() never ran or could not allocate. Vulkan forbids freeing a
    // buffer the GPU is still executing; the fence wait at the end of submitAndWait() is what
    // makes the normal path meet that rule.
    ~FrameCommands() {
        if (commands_ != VK_NULL_HANDLE) {
            core_.fn.vkFreeCommandBuffers(core_.device.get(), core_.commandPool.get(), 1, &commands_);
        }
    }

    // Must succeed before get() is used for recording. As in submitAndWait(), the returned text is
    // the failure and an empty optional means success.
    std::optional<std::string> begin() {
        VkCommandBufferAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocation.commandPool = core_.commandPool.get();
        allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocation.commandBufferCount = 1;
        if (const VkResult result =
                core_.fn.vkAllocateCommandBuffers(core_.device.get(), &allocation, &commands_);
            result != VK_SUCCESS) {
            // Keeps the destructor from freeing a handle that was never allocated.
            commands_ = VK_NULL_HANDLE;
            return failureText("no command buffer could be allocated", result);
        }
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        // The buffer is recorded, submitted once and then freed, so it never needs to be valid for
        // a second submission.
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        if (const VkResult result = core_.fn.vkBeginCommandBuffer(commands_, &begin); result != VK_SUCCESS) {
            return failureText("the command buffer could not begin", result);
        }
        return std::nullopt;
    }

    VkCommandBuffer get() const { return commands_; }

    // Ends recording, submits with the device's fence and waits for completion. `present`
    // runs between the submission and the wait (the swapchain's present).
    template <class Present>
    std::optional<std::string> submitAndWait(const VkSemaphore* wait, const VkSemaphore* signal,
                                             Present&& present) {
        // The vkCmd calls return no result, so errors met while recording show up here.
        if (const VkResult result = core_.fn.vkEndCommandBuffer(commands_); result != VK_SUCCESS) {
            return failureText("the frame could not be recorded", result);
        }
        const VkFence fence = core_.fence.get();
        // The fence is shared by successive frames and is still signalled from the last one.
        // Without the reset before the submit, the wait below would return at once and the buffer
        // could be freed while in use.
        if (const VkResult result = core_.fn.vkResetFences(core_.device.get(), 1, &fence);
            result != VK_SUCCESS) {
            return failureText("the fence could not be reset", result);
        }
        // Only colour output is held back until the acquired image is ready; earlier stages may
        // already run. The render pass dependency names the same stage, which puts its layout
        // change after the semaphore too.
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        // A null pointer means no semaphore: the off-screen target passes null for both, which
        // gives counts of 0.
        submit.waitSemaphoreCount = wait != nullptr ? 1 : 0;
        submit.pWaitSemaphores = wait;
        submit.pWaitDstStageMask = wait != nullptr ? &waitStage : nullptr;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands_;
        submit.signalSemaphoreCount = signal != nullptr ? 1 : 0;
        submit.pSignalSemaphores = signal;
        if (const VkResult result = core_.fn.vkQueueSubmit(core_.queue, 1, &submit, fence);
            result != VK_SUCCESS) {
            return failureText("the frame could not be submitted", result);
        }
        // Runs only once the submit was accepted, so a present that waits on the signal semaphore
        // has a signal on its way.
        present();
        // There is no practical time limit: the call blocks until the frame ends or the device
        // reports an error. After it succeeds, the pixels can be copied and the command buffer
        // freed.
        if (const VkResult result =
                core_.fn.vkWaitForFences(core_.device.get(), 1, &fence, VK_TRUE, UINT64_MAX);
            result != VK_SUCCESS) {
            return failureText("the device did not finish the frame", result);
        }
        return std::nullopt;
    }

private:
    const DeviceCore& core_;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
};

// Serves both the off-screen image and the swapchain images, so both must have sceneFormat;
// recreate() picks its surface format to match. The view does not keep the image alive, so it has
// to be destroyed first.
Expected<UniqueImageView, GpuError> makeView(const DeviceCore& core, VkImage image) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = sceneFormat;
    // The fields are aspect, first mip level, level count, first layer and layer count: the single
    // level and layer these images have.
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateImageView(core.device.get(), &info, nullptr, &view);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the image view could not be created", result));
    }
    // Wraps the raw handle together with the function that destroys it, so early returns further
    // up release it without extra code.
    return core.own(view, core.fn.vkDestroyImageView);
}

// The extent must not be larger than the image behind the view. Both targets pass the size the
// image was created with, and a pass compatible with the pipeline that later draws.
Expected<UniqueFramebuffer, GpuError> makeFramebuffer(const DeviceCore& core, VkRenderPass pass,
                                                      VkImageView view, SceneExtent extent) {
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = pass;
    info.attachmentCount = 1;
    // Pointing at a parameter is fine here, because Vulkan reads the info structure only during
    // the create call.
    info.pAttachments = &view;
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateFramebuffer(core.device.get(), &info, nullptr, &framebuffer);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the framebuffer could not be created", result));
    }
    return core.own(framebuffer, core.fn.vkDestroyFramebuffer);
}

}  // namespace

// --- Pipeline --------------------------------------------------------------------------------

Expected<ScenePipeline, GpuError> ScenePipeline::make(const GpuDevice& device, VkImageLayout finalLayout) {
    // The other overload takes any pair of texts, as long as they provide the functions
    // tally_vertex and tally_fragment.
    return make(device, finalLayout, sceneVertexShaderText, sceneFragmentShaderText);
}

// Compiles both shaders, then builds the render pass, the layout and the pipeline in that order,
// since the pipeline refers to the other two. On failure the partly built result is dropped and
// releases what it already owns. finalLayout is the state the image is left in after each pass:
// transfer source for the off-screen target, present source for a window.
Expected<ScenePipeline, GpuError> ScenePipeline::make(const GpuDevice& device, VkImageLayout finalLayout,
                                                      std::string_view vertexText,
                                                      std::string_view fragmentText) {
    const DeviceCore& core = *device.core();
    // Checked before the shaders are compiled, so a compute-only queue fails early with a clear
    // message.
    if ((core.queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) {
        return unexpected(pipelineError("the GPU's queue cannot draw"));
    }
    auto vertexLibrary = device.makeLibrary(vertexText, ShaderStage::vertex, "scene.vert");
    if (!vertexLibrary) return unexpected(vertexLibrary.error());
    auto fragmentLibrary = device.makeLibrary(fragmentText, ShaderStage::fragment, "scene.frag");
    if (!fragmentLibrary) return unexpected(fragmentLibrary.error());
    // Vulkan needs the shader modules only until the pipeline has been created, so the libraries
    // are locals and are not stored in the result.
    const auto vertex = vertexLibrary->function("tally_vertex");
    if (!vertex)
        return unexpected(gpuError(GpuErrorKind::compilation, "the shader has no function tally_vertex"));
    const auto fragment = fragmentLibrary->function("tally_fragment");
    if (!fragment) {
        return unexpected(gpuError(GpuErrorKind::compilation, "the shader has no function tally_fragment"));
    }

    ScenePipeline made;
    made.core_ = device.core();

    VkAttachmentDescription attachment{};
    attachment.format = sceneFormat;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;  // every pixel is drawn
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old contents may be thrown away, so the pass accepts the image whatever layout the
    // previous frame left it in, including a new image. It also means a frame cannot build on the
    // one before it.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass makes this transition itself when it ends, so record() needs no barrier and
    // readPixels() can name the transfer layout directly.
    attachment.finalLayout = finalLayout;
    // The 0 is an index into pAttachments and also the output location the fragment shader writes
    // to.
    VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    // The image may still be read by the presentation engine or a copy when the pass starts.
    VkSubpassDependency dependency{};
    // Both sides name the stage at which the submit waits for the acquired image. Without this the
    // layout change at the start of the pass could run before the image was released to us.
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 1;
    passInfo.pDependencies = &dependency;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateRenderPass(core.device.get(), &passInfo, nullptr, &pass);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the render pass could not be created", result));
    }
    made.renderPass_ = core.own(pass, core.fn.vkDestroyRenderPass);

    // Each draw sends a whole SceneUniforms, visible to the fragment stage only; record() must
    // push with the same stage and size. The size has to be a multiple of 4, and a device may
    // allow as little as 128 bytes, so enlarging the struct can make this fail.
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(SceneUniforms)};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // No descriptor sets are declared, so push constants are the only data a draw can hand to the
    // shaders.
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (const VkResult result =
            core.fn.vkCreatePipelineLayout(core.device.get(), &layoutInfo, nullptr, &layout);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the pipeline layout could not be created", result));
    }
    made.layout_ = core.own(layout, core.fn.vkDestroyPipelineLayout);

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex->module;
    // The module's entry point is given as main, although the library was asked for tally_vertex.
    // The same holds for the fragment stage.
    stages[0].pName = "main";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment->module;
    stages[1].pName = "main";
    // Left without bindings or attributes: no vertex buffer is bound, so the vertex shader must
    // produce the corners itself.
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Four vertices give two triangles, 0-1-2 and 1-2-3, which together can form a rectangle.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are fixed here. The values are dynamic state, so one pipeline survives a
    // window resize, but record() must set both before drawing.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // The negative viewport height in record() flips the winding of triangles; with culling off
    // that cannot make them vanish.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blendAttachment{};
    // The mask must be set, since zero would write no channel at all. Blending stays off, so where
    // two draws overlap the later one replaces the earlier one.
    blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                     VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkGraphicsPipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipelineInfo.stageCount = 2;
    pipelineInfo.pStages = stages;
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &assembly;
    pipelineInfo.pViewportState = &viewport;
    pipelineInfo.pRasterizationState = &raster;
    pipelineInfo.pMultisampleState = &multisample;
    pipelineInfo.pColorBlendState = &blend;
    pipelineInfo.pDynamicState = &dynamic;
    pipelineInfo.layout = made.layout_.get();
    // Framebuffers passed to record() must be compatible with this pass, which is why the targets
    // create theirs from renderPass().
    pipelineInfo.renderPass = made.renderPass_.get();
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateGraphicsPipelines(core.device.get(), VK_NULL_HANDLE, 1,
                                                                  &pipelineInfo, nullptr, &pipeline);
        result != VK_SUCCESS) {
        return unexpected(pipelineError("the render pipeline could not be built", result));
    }
    made.pipeline_ = core.own(pipeline, core.fn.vkDestroyPipeline);
    return made;
}

// The command buffer must already be recording and not inside another pass. Entries are drawn in
// span order, so later ones end up on top. An empty span still runs the pass and its layout
// change, but leaves the pixels undefined because nothing is cleared.
void ScenePipeline::record(VkCommandBuffer commands, VkFramebuffer framebuffer, SceneExtent extent,
                           std::span<const SceneUniforms> draws) const {
    const DeviceCore& core = *core_;
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass_.get();
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {extent.width, extent.height}};
    core.fn.vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    core.fn.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.get());
    // A viewport of negative height puts y = -1 at the bottom, as the scene's uv expects.
    const VkViewport viewport{0.0f,
                              static_cast<float>(extent.height),
                              static_cast<float>(extent.width),
                              -static_cast<float>(extent.height),
                              0.0f,
                              1.0f};
    // With a height of 600 the viewport starts at y = 600 and has height -600. Clip y = -1 then
    // maps to row 600, the bottom edge, and y = +1 to row 0.
    core.fn.vkCmdSetViewport(commands, 0, 1, &viewport);
    // The scissor is in framebuffer pixels and is not flipped: it starts at the top left with
    // positive sizes.
    const VkRect2D scissor{{0, 0}, {extent.width, extent.height}};
    core.fn.vkCmdSetScissor(commands, 0, 1, &scissor);
    for (const SceneUniforms& uniforms : draws) {
        // The bytes are copied into the command buffer at this point. Each draw therefore keeps
        // its own values, and the span is no longer needed once record() returns.
        core.fn.vkCmdPushConstants(commands, layout_.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof uniforms,
                                   &uniforms);
        core.fn.vkCmdDraw(commands, 4, 1, 0, 0);
    }
    core.fn.vkCmdEndRenderPass(commands);
}

// --- Off-screen target -----------------------------------------------------------------------

Expected<std::unique_ptr<OffscreenSceneTarget>, GpuError> OffscreenSceneTarget::make(const GpuDevice& device,
                                                                                     SceneExtent extent) {
    // From here an early return destroys the target, and with it whatever had been created up to
    // that point.
    std::unique_ptr<OffscreenSceneTarget> target(new OffscreenSceneTarget());
    target->core_ = device.core();
    // Kept because readPixels() creates its buffer through the device rather than the core.
    target->device_.emplace(device);
    target->extent_ = extent;
    const DeviceCore& core = *target->core_;
    // Ending in the transfer source layout lets readPixels() copy the image without a transition
    // of its own.
    auto pipeline = ScenePipeline::make(device, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    if (!pipeline) return unexpected(pipeline.error());
    target->pipeline_.emplace(std::move(*pipeline));

    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = sceneFormat;
    // Vulkan requires both sides to be above zero and within the device's limits; the caller has
    // to see to that.
    imageInfo.extent = {extent.width, extent.height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    // The driver chooses how the pixels are arranged in memory, so the CPU cannot read them in
    // place. That is why the image also needs the transfer source usage and readPixels() goes
    // through a buffer.
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkCreateImage(core.device.get(), &imageInfo, nullptr, &image);
        result != VK_SUCCESS) {
        return unexpected(gpuError(GpuErrorKind::allocation, "the scene image could not be created", result));
    }
    target->image_ = core.own(image, core.fn.vkDestroyImage);
    VkMemoryRequirements requirements{};
    // The size and the permitted memory types are known only once the image exists, hence the
    // order: create, query, allocate, bind.
    core.fn.vkGetImageMemoryRequirements(core.device.get(), image, &requirements);
    // memoryTypeBits limits the choice to types this image accepts. Device-local memory suits it
    // because only the GPU touches the image.
    const auto type = core.memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!type) return unexpected(gpuError(GpuErrorKind::allocation, "no memory type fits the scene image"));
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (const VkResult result = core.fn.vkAllocateMemory(core.device.get(), &allocation, nullptr, &memory);
        result != VK_SUCCESS) {
        return unexpected(gpuError(GpuErrorKind::allocation, "the scene image's memory was refused", result));
    }
    target->memory_ = core.own(memory, core.fn.vkFreeMemory);
    // Offset 0, because the allocation belongs to this image alone.
    if (const VkResult result = core.fn.vkBindImageMemory(core.device.get(), image, memory, 0);
        result != VK_SUCCESS) {
        return unexpected(
            gpuError(GpuErrorKind::allocation, "the scene image's memory could not be bound", result));
    }
    // Has to follow the bind: Vulkan does not allow a view of an image that has no memory.
    auto view = makeView(core, image);
    if (!view) return unexpected(view.error());
    target->view_ = std::move(*view);
    auto framebuffer = makeFramebuffer(core, target->pipeline_->renderPass(), target->view_.get(), extent);
    if (!framebuffer) return unexpected(framebuffer.error());
    target->framebuffer_ = std::move(*framebuffer);
    return target;
}

// Returns after the GPU has finished, with the image in the transfer source layout that
// readPixels() expects. Each call replaces the previous picture.
std::optional<std::string> OffscreenSceneTarget::render(std::span<const SceneUniforms> draws) {
    FrameCommands commands(*core_);
    if (auto failed = commands.begin()) return failed;
    pipeline_->record(commands.get(), framebuffer_.get(), extent_, draws);
    // Nothing is acquired or presented here, so there are no semaphores and the present step is
    // empty.
    return commands.submitAndWait(nullptr, nullptr, [] {});
}

// Needs an earlier render() that succeeded, since the copy names the layout a finished pass leaves
// behind. The result has four bytes per pixel in the channel order of sceneFormat, top row first
// and without padding.
Expected<std::vector<std::uint8_t>, GpuError> OffscreenSceneTarget::readPixels() const {
    // Widening the first factor keeps the product in 64 bits. A 32768 by 32768 image needs
    // 4294967296 bytes, which would wrap to 0 in 32 bits.
    const std::uint64_t length = std::uint64_t{extent_.width} * extent_.height * 4;
    // Shared memory, because contents() is read by the CPU below.
    auto buffer = device_->makeBuffer(length, MemoryKind::shared);
    if (!buffer) return unexpected(buffer.error());
    FrameCommands commands(*core_);
    if (auto failed = commands.begin()) return unexpected(gpuError(GpuErrorKind::commandBuffer, *failed));
    // The row length and image height stay zero, which tells Vulkan that the rows are tightly
    // packed. Pixel (x, y) therefore starts at byte (y * width + x) * 4.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent_.width, extent_.height, 1};
    core_->fn.vkCmdCopyImageToBuffer(commands.get(), image_.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                     buffer->handle(), 1, &region);
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // Makes the bytes written by the copy visible to the CPU. Waiting on the fence shows that the
    // copy has finished but does not by itself give the host that visibility.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    core_->fn.vkCmdPipelineBarrier(commands.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                                   0, 1, &barrier, 0, nullptr, 0, nullptr);
    // The wait must come before contents() is read, or the buffer might not be filled yet.
    if (auto failed = commands.submitAndWait(nullptr, nullptr, [] {})) {
        return unexpected(gpuError(GpuErrorKind::submission, *failed));
    }
    std::vector<std::uint8_t> pixels(length);
    std::memcpy(pixels.data(), buffer->contents(), length);
    return pixels;
}

// --- Swapchain target ------------------------------------------------------------------------

Expected<std::unique_ptr<SwapchainSceneTarget>, GpuError> SwapchainSceneTarget::make(
    const GpuDevice& device, VkSurfaceKHR surface, std::function<SceneExtent()> windowSize) {
    // Whether the device can present at all, and whether its queue can present to this surface, is
    // settled before anything costly is built.
    std::unique_ptr<SwapchainSceneTarget> target(new SwapchainSceneTarget());
    target->core_ = device.core();
    const DeviceCore& core = *target->core_;
    if (!core.swapchainEnabled) return unexpected(pipelineError("the GPU cannot present to windows"));
    auto surfaceFunctions = loadSurfaceFunctions(GlobalFunctions{core.getInstanceProcAddr}, core.instance);
    if (!surfaceFunctions) return unexpected(pipelineError(surfaceFunctions.error()));
    target->surfaceFunctions_ = *surfaceFunctions;
    // Each recreate() queries this surface again, so it must stay valid for as long as the target
    // exists.
    target->surface_ = surface;
    target->windowSize_ = std::move(windowSize);
    VkBool32 supported = VK_FALSE;
    // Being able to draw does not imply being able to present to a given window. A query that
    // fails is treated the same as a "no".
    if (target->surfaceFunctions_.vkGetPhysicalDeviceSurfaceSupportKHR(core.physicalDevice, core.queueFamily,
                                                                       surface, &supported) != VK_SUCCESS ||
        supported != VK_TRUE) {
        return unexpected(pipelineError("the GPU's queue cannot present to this window"));
    }
    target->device_.emplace(device);
    auto pipeline = ScenePipeline::make(device, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    if (!pipeline) return unexpected(pipeline.error());
    target->pipeline_.emplace(std::move(*pipeline));
    // imageAvailable_ is signalled by the acquire and awaited by the submit; renderFinished_ is
    // signalled by the submit and awaited by the present. The one pair is used for every frame.
    for (UniqueSemaphore* semaphore : {&target->imageAvailable_, &target->renderFinished_}) {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore made = VK_NULL_HANDLE;
        if (const VkResult result = core.fn.vkCreateSemaphore(core.device.get(), &info, nullptr, &made);
            result != VK_SUCCESS) {
            return unexpected(pipelineError("a semaphore could not be created", result));
        }
        *semaphore = core.own(made, core.fn.vkDestroySemaphore);
    }
    // The first swapchain is made here, so a surface that cannot take one fails at once.
    if (auto failed = target->recreate()) return unexpected(pipelineError(*failed));
    // A minimised window gets here as well: recreate() then succeeds without a swapchain, and
    // acquire() tries again later.
    return target;
}

// Members are destroyed after this body, so the wait comes before any framebuffer, semaphore or
// swapchain goes. The checks cover a target that has no device to wait for.
SwapchainSceneTarget::~SwapchainSceneTarget() {
    if (core_ && core_->device) core_->fn.vkDeviceWaitIdle(core_->device.get());
}

// Has three outcomes: text on failure, empty with a swapchain, and empty without one when the
// window has no area. Callers must therefore test swapchain_ as well as the returned value.
std::optional<std::string> SwapchainSceneTarget::recreate() {
    const DeviceCore& core = *core_;
    // Earlier work may still use the framebuffers and views that are about to be dropped.
    core.fn.vkDeviceWaitIdle(core.device.get());
    // Framebuffers refer to views, and views to images owned by the swapchain, so they are
    // released in that order before the swapchain is replaced.
    framebuffers_.clear();
    views_.clear();
    outOfDate_ = false;

    VkSurfaceCapabilitiesKHR capabilities{};
    if (const VkResult result = surfaceFunctions_.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
            core.physicalDevice, surface_, &capabilities);
        result != VK_SUCCESS) {
        // With no swapchain left, the next acquire() comes back here and tries again.
        swapchain_.reset();
        return failureText("the window surface could not be queried", result);
    }
    SceneExtent extent{capabilities.currentExtent.width, capabilities.currentExtent.height};
    // This special value means the surface takes its size from the swapchain, so the window is
    // asked instead. Its answer is clamped to the surface's limits: a width of 5000 with a maximum
    // of 4096 becomes 4096. Without a callback a default SceneExtent is clamped in the same way.
    if (extent.width == 0xFFFFFFFFu) {
        const SceneExtent window = windowSize_ ? windowSize_() : SceneExtent{};
        extent.width =
            std::clamp(window.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width);
        extent.height =
            std::clamp(window.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height);
    }
    // acquire() returns this size and render() draws with it, so it has to match the framebuffers
    // made below.
    extent_ = extent;
    if (extent.width == 0 || extent.height == 0) {
        swapchain_.reset();  // minimised: no images until the window comes back
        return std::nullopt;
    }

    // Lists are read in two calls, first for the count and then for the entries. The resize
    // afterwards drops unused slots if the second call wrote fewer. Present modes and swapchain
    // images are read the same way.
    std::uint32_t formatCount = 0;
    surfaceFunctions_.vkGetPhysicalDeviceSurfaceFormatsKHR(core.physicalDevice, surface_, &formatCount,
                                                           nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    surfaceFunctions_.vkGetPhysicalDeviceSurfaceFormatsKHR(core.physicalDevice, surface_, &formatCount,
                                                           formats.data());
    formats.resize(formatCount);
    // The render pass is built for sceneFormat, so no other surface format will do. The colour
    // space is taken from the first entry that matches.
    const auto format = std::find_if(formats.begin(), formats.end(),
                                     [](const VkSurfaceFormatKHR& f) { return f.format == sceneFormat; });
    if (format == formats.end()) return std::string("the window surface does not offer B8G8R8A8_UNORM");

    std::uint32_t modeCount = 0;
    surfaceFunctions_.vkGetPhysicalDeviceSurfacePresentModesKHR(core.physicalDevice, surface_, &modeCount,
                                                                nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    surfaceFunctions_.vkGetPhysicalDeviceSurfacePresentModesKHR(core.physicalDevice, surface_, &modeCount,
                                                                modes.data());
    modes.resize(modeCount);
    // The view paces itself (up to 120 frames a second); presenting should not wait for a
    // display refresh on top of that. FIFO is the one mode every surface has.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    // The first mode on offer wins. Mailbox comes first because it replaces a waiting image
    // without tearing, while immediate may tear. A surface with FIFO and immediate gets immediate;
    // one with FIFO alone keeps FIFO.
    for (const VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) {
            mode = wanted;
            break;
        }
    }

    // Asks for at least two images. A maximum of 0 means no upper limit: minimum 1 and maximum 0
    // gives 2, minimum 3 and maximum 8 gives 3, minimum 1 and maximum 1 gives 1.
    std::uint32_t imageCount = std::max<std::uint32_t>(capabilities.minImageCount, 2);
    if (capabilities.maxImageCount > 0) imageCount = std::min(imageCount, capabilities.maxImageCount);
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Vulkan accepts only a mode the surface lists. Opaque is preferred, and otherwise the first
    // supported candidate is taken, so a surface that lists only inherit gets inherit.
    if ((capabilities.supportedCompositeAlpha & alpha) == 0) {
        for (const auto candidate :
             {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
              VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
            if ((capabilities.supportedCompositeAlpha & candidate) != 0) {
                alpha = candidate;
                break;
            }
        }
    }
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface_;
    info.minImageCount = imageCount;
    info.imageFormat = format->format;
    info.imageColorSpace = format->colorSpace;
    info.imageExtent = {extent.width, extent.height};
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The same queue draws and presents, so the images never change hands between queue families.
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = mode;
    // Lets the system skip pixels hidden behind other windows, which is fine because swapchain
    // images are not read back here.
    info.clipped = VK_TRUE;
    // Null the first time. Later the old swapchain must be named, because a surface cannot have
    // two active ones; naming it retires it but does not destroy it.
    info.oldSwapchain = swapchain_.get();
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    const SwapchainFunctions& sc = core.swapchainFunctions;
    if (const VkResult result = sc.vkCreateSwapchainKHR(core.device.get(), &info, nullptr, &swapchain);
        result != VK_SUCCESS) {
        // The old swapchain counts as retired even when creation fails, so it cannot be kept for
        // further frames.
        swapchain_.reset();
        return failureText("the swapchain could not be created", result);
    }
    swapchain_ = core.own(swapchain, sc.vkDestroySwapchainKHR);  // the old one goes now
    recreations_ += 1;

    std::uint32_t count = 0;
    // The driver may create more images than were asked for, so the count is read back. The images
    // belong to the swapchain; only their views and framebuffers are owned here.
    sc.vkGetSwapchainImagesKHR(core.device.get(), swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    sc.vkGetSwapchainImagesKHR(core.device.get(), swapchain, &count, images.data());
    images.resize(count);
    // Keeps the swapchain's order, because render() uses the acquired image index directly as an
    // index into framebuffers_.
    for (VkImage image : images) {
        auto view = makeView(core, image);
        if (!view) return view.error().text();
        auto framebuffer = makeFramebuffer(core, pipeline_->renderPass(), view->get(), extent);
        if (!framebuffer) return framebuffer.error().text();
        // Both are stored only after both were made, so the two lists stay the same length.
        views_.push_back(std::move(*view));
        framebuffers_.push_back(std::move(*framebuffer));
    }
    return std::nullopt;
}

// Returns the size to draw at, or nothing, with the reason in lastFailure_. Each success should be
// followed by one render(), which uses up the semaphore signal and gives the image back to the
// window system.
std::optional<SceneExtent> SwapchainSceneTarget::acquire() {
    // Rebuilding waits until a new frame is wanted, so a present that finds the swapchain outdated
    // only has to set the flag.
    if (outOfDate_ || !swapchain_) {
        lastFailure_ = recreate();
        if (lastFailure_) return std::nullopt;
        // recreate() reports no error for a window without area, so this case is turned into a
        // failure here. Later calls try again until the window has a size.
        if (!swapchain_) {
            lastFailure_ = "the window has no area to draw into";
            return std::nullopt;
        }
    }
    const DeviceCore& core = *core_;
    // The limit is in nanoseconds, so the call gives up after one second instead of blocking for
    // good.
    const VkResult result =
        core.swapchainFunctions.vkAcquireNextImageKHR(core.device.get(), swapchain_.get(), 1'000'000'000,
                                                      imageAvailable_.get(), VK_NULL_HANDLE, &imageIndex_);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        // No image was acquired and the semaphore was not signalled, so this frame is skipped and
        // the next call rebuilds the swapchain.
        outOfDate_ = true;
        lastFailure_ = failureText("the swapchain is out of date", result);
        return std::nullopt;
    }
    if (result == VK_SUBOPTIMAL_KHR) {
        outOfDate_ = true;  // this image is still good; the next frame gets a new swapchain
    } else if (result != VK_SUCCESS) {
        // Timeout or not ready: no image this frame (the window system holds every image).
        lastFailure_ = failureText("the window system gave back no image to draw into", result);
        return std::nullopt;
    }
    lastFailure_.reset();
    return extent_;
}

// Draws into the image chosen by the last successful acquire(), using its imageIndex_ and extent_.
// The returned text covers recording, submission and the wait; the outcome of presenting reaches
// the next acquire() through outOfDate_ instead.
std::optional<std::string> SwapchainSceneTarget::render(std::span<const SceneUniforms> draws) {
    const DeviceCore& core = *core_;
    FrameCommands commands(core);
    if (auto failed = commands.begin()) return failed;
    pipeline_->record(commands.get(), framebuffers_[imageIndex_].get(), extent_, draws);
    // Local copies, because the submit and the present take the addresses of handles. The lambda
    // may capture them by reference since it runs inside submitAndWait(), before this function
    // returns.
    const VkSemaphore wait = imageAvailable_.get();
    const VkSemaphore signal = renderFinished_.get();
    return commands.submitAndWait(&wait, &signal, [&] {
        VkPresentInfoKHR present{};
        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        // The present is queued before the CPU waits for the frame, so this semaphore is what
        // keeps the image from being shown before drawing has finished.
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &signal;
        present.swapchainCount = 1;
        const VkSwapchainKHR swapchain = swapchain_.get();
        present.pSwapchains = &swapchain;
        present.pImageIndices = &imageIndex_;
        const VkResult result = core.swapchainFunctions.vkQueuePresentKHR(core.queue, &present);
        // Both results mean the swapchain no longer fits the window exactly. It is not rebuilt
        // here, because the frame just submitted may still be running.
        if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) outOfDate_ = true;
    });
}

}  // namespace tallyforge::gpu
