#pragma once

// The render side of the device layer: the fly-through's pipeline, an off-screen target for the
// headless runner and the tests, and a swapchain target on a window's surface. Every Vulkan
// object is held by its RAII holder; members are declared in creation order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/expected.h"
#include "workloads/gpu/device.h"
#include "workloads/gpu/scene_coordinator.h"
#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {

inline constexpr VkFormat sceneFormat = VK_FORMAT_B8G8R8A8_UNORM;

// The scene's render pass and pipeline for targets whose images end in `finalLayout`.
class ScenePipeline {
public:
    // Compiles the two shader texts and builds the pipeline; error kind compilation (with the
    // compiler's message, or the missing entry point) or pipeline.
    static Expected<ScenePipeline, GpuError> make(const GpuDevice& device, VkImageLayout finalLayout,
                                                  std::string_view vertexText, std::string_view fragmentText);
    static Expected<ScenePipeline, GpuError> make(const GpuDevice& device, VkImageLayout finalLayout);

    VkRenderPass renderPass() const { return renderPass_.get(); }

    // Records the frame's draws into `commands` inside one render pass over `framebuffer`.
    void record(VkCommandBuffer commands, VkFramebuffer framebuffer, SceneExtent extent,
                std::span<const SceneUniforms> draws) const;

private:
    std::shared_ptr<const DeviceCore> core_;
    UniqueRenderPass renderPass_;
    UniquePipelineLayout layout_;
    UniquePipeline pipeline_;
};

// A 960 x 540 (or any size) image the scene renders into without a screen.
class OffscreenSceneTarget final : public SceneTarget {
public:
    static Expected<std::unique_ptr<OffscreenSceneTarget>, GpuError> make(const GpuDevice& device,
                                                                          SceneExtent extent);
    std::optional<SceneExtent> acquire() override { return extent_; }
    std::optional<std::string> render(std::span<const SceneUniforms> draws) override;

    // The image's pixels after the last frame, 4 bytes per pixel in B, G, R, A order, rows top
    // to bottom. For tests and screenshots; allocates a buffer per call.
    Expected<std::vector<std::uint8_t>, GpuError> readPixels() const;

private:
    OffscreenSceneTarget() = default;

    std::shared_ptr<const DeviceCore> core_;
    std::optional<GpuDevice> device_;
    std::optional<ScenePipeline> pipeline_;
    UniqueImage image_;
    UniqueDeviceMemory memory_;
    UniqueImageView view_;
    UniqueFramebuffer framebuffer_;
    SceneExtent extent_;
};

// The frames of a window: a swapchain on `surface` (which the window owns and which must
// outlive this target), recreated when it goes out of date or the window changes size.
class SwapchainSceneTarget final : public SceneTarget {
public:
    // `windowSize` gives the window's size in pixels, for surfaces that leave it to the swapchain.
    static Expected<std::unique_ptr<SwapchainSceneTarget>, GpuError> make(
        const GpuDevice& device, VkSurfaceKHR surface, std::function<SceneExtent()> windowSize);
    SwapchainSceneTarget(const SwapchainSceneTarget&) = delete;
    SwapchainSceneTarget& operator=(const SwapchainSceneTarget&) = delete;
    ~SwapchainSceneTarget() override;

    std::optional<SceneExtent> acquire() override;
    std::optional<std::string> render(std::span<const SceneUniforms> draws) override;
    // Asks for a new swapchain before the next frame (the window was resized).
    void invalidate() { outOfDate_ = true; }
    int recreations() const { return recreations_; }
    // Why the last acquire() gave no image, with the Vulkan result; none after an image.
    const std::optional<std::string>& lastFailure() const { return lastFailure_; }

private:
    SwapchainSceneTarget() = default;
    std::optional<std::string> recreate();

    std::shared_ptr<const DeviceCore> core_;
    SurfaceFunctions surfaceFunctions_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;  // borrowed
    std::function<SceneExtent()> windowSize_;
    std::optional<GpuDevice> device_;
    std::optional<ScenePipeline> pipeline_;
    UniqueSemaphore imageAvailable_;
    UniqueSemaphore renderFinished_;
    UniqueSwapchain swapchain_;
    std::vector<UniqueImageView> views_;
    std::vector<UniqueFramebuffer> framebuffers_;
    SceneExtent extent_;
    std::uint32_t imageIndex_ = 0;
    bool outOfDate_ = true;
    int recreations_ = 0;
    std::optional<std::string> lastFailure_;
};

}  // namespace tallyforge::gpu
