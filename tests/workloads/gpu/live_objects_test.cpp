#include <gtest/gtest.h>

#include <stop_token>

#include "gpu_test_device.h"
#include "platform/live_objects.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"

namespace tallyforge::gpu {
namespace {

long liveVulkanObjects() {
    return liveObjects(LiveObjectKind::vulkan).value_or(-1);
}

class VulkanLiveObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!liveObjectsCounted) GTEST_SKIP() << "this build does not count live objects";
        ASSERT_EQ(liveVulkanObjects(), 0);
    }
};

TEST_F(VulkanLiveObjectsTest, CountsWhatTheDeviceAndItsBuffersHoldUntilTheyDie) {
    {
        auto device = GpuDevice::openDefault();
        ASSERT_TRUE(device.has_value()) << device.error().text();
        const long withDevice = liveVulkanObjects();
        // The instance is the process's (it outlives every benchmark), so it is not counted.
        EXPECT_GE(withDevice, 3) << "device, command pool and fence";
        {
            auto buffer = device->makeBuffer(4096, MemoryKind::shared);
            ASSERT_TRUE(buffer.has_value()) << buffer.error().text();
            auto commands = device->makeCommandBuffer();
            ASSERT_TRUE(commands.has_value()) << commands.error().text();
            EXPECT_EQ(liveVulkanObjects(), withDevice + 3) << "buffer, its memory and the command buffer";
        }
        EXPECT_EQ(liveVulkanObjects(), withDevice);
    }
    EXPECT_EQ(liveVulkanObjects(), 0);
}

void VKAPI_PTR pretendDestroy(VkDevice, VkFence, const VkAllocationCallbacks*) {}

TEST_F(VulkanLiveObjectsTest, AHolderCountsAnObjectOnceHoweverItMoves) {
    const auto make = [](std::uintptr_t n) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a fake handle
        return UniqueFence(reinterpret_cast<VkFence>(n),
                           DeviceChildDestroyer<VkFence>{VK_NULL_HANDLE, pretendDestroy});
    };
    {
        UniqueFence a = make(1);
        UniqueFence b = make(2);
        EXPECT_EQ(liveVulkanObjects(), 2);
        b = std::move(a);  // 2 destroyed, 1 moves over
        EXPECT_EQ(liveVulkanObjects(), 1);
        UniqueFence c(std::move(b));
        EXPECT_EQ(liveVulkanObjects(), 1);
        EXPECT_EQ(c.release(), reinterpret_cast<VkFence>(1));  // given up: no longer ours to count
        EXPECT_EQ(liveVulkanObjects(), 0);
    }
    EXPECT_EQ(liveVulkanObjects(), 0);
}

// Every way out of a benchmark leaves no Vulkan object behind: a full run, and a stopped one.
TEST_F(VulkanLiveObjectsTest, NoObjectOutlivesABenchmark) {
    std::stop_source stopped;
    stopped.request_stop();
    for (const bool stop : {false, true}) {
        const std::stop_token token = stop ? stopped.get_token() : std::stop_token();
        // A run stopped before its first dispatch is failed, a full one ok; neither leaves an object.
        const OutcomeStatus expected = stop ? OutcomeStatus::failed : OutcomeStatus::ok;
        EXPECT_EQ(BenchmarkRunner::runMetalCompute(token, 0.05, 4096).status, expected);
        EXPECT_EQ(liveVulkanObjects(), 0) << "after Metal Compute, stopped " << stop;
        EXPECT_EQ(BenchmarkRunner::runRawMetalDecode(token, 0.05, 256, 128).status, expected);
        EXPECT_EQ(liveVulkanObjects(), 0) << "after RAW Metal Decode, stopped " << stop;
    }
}

}  // namespace
}  // namespace tallyforge::gpu
