/*
 * Checks the ownership rules of UniqueFence without calling Vulkan: invented handles go in, and a
 * recording function stands where the real destroy call would. The tests share one log, which the
 * fixture empties before each of them, and compare its whole content, so an extra, absent or
 * misordered destruction fails.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {
namespace {

// Records every destruction with the device it was handed.
std::vector<std::pair<VkDevice, VkFence>> destroyed;

void VKAPI_PTR recordDestroy(VkDevice device, VkFence fence, const VkAllocationCallbacks*) {
    destroyed.emplace_back(device, fence);
}

VkDevice fakeDevice() {
    return reinterpret_cast<VkDevice>(0x1000);
}
// The number is never dereferenced; it must be nonzero, since zero is the null handle.
VkFence fakeFence(std::uintptr_t n) {
    return reinterpret_cast<VkFence>(n);  // NOLINT(performance-no-int-to-ptr): a fake handle
}

class VulkanHandleTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed.clear(); }
    UniqueFence make(std::uintptr_t n) {
        return UniqueFence(fakeFence(n), DeviceChildDestroyer<VkFence>{fakeDevice(), recordDestroy});
    }
    using Log = std::vector<std::pair<VkDevice, VkFence>>;
};

// A copy would leave two owners to destroy one fence.
static_assert(!std::is_copy_constructible_v<UniqueFence> && !std::is_copy_assignable_v<UniqueFence>);
static_assert(std::is_nothrow_move_constructible_v<UniqueFence> &&
              std::is_nothrow_move_assignable_v<UniqueFence>);

// The inner scope ends the handle's life before the log is read.
TEST_F(VulkanHandleTest, DestroysOnceWithItsDeviceWhenItDies) {
    { const UniqueFence fence = make(7); }
    EXPECT_EQ(destroyed, (Log{{fakeDevice(), fakeFence(7)}}));
}

TEST_F(VulkanHandleTest, MovesOwnershipAndDestroysTheOldObjectOnAssignment) {
    UniqueFence a = make(1);
    UniqueFence b = make(2);
    UniqueFence c(std::move(a));
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from state is the subject
    EXPECT_EQ(c.get(), fakeFence(1));
    b = std::move(c);  // 2 is destroyed now, 1 lives on in b
    EXPECT_EQ(destroyed, (Log{{fakeDevice(), fakeFence(2)}}));
    EXPECT_FALSE(c);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.get(), fakeFence(1));
    // The first reset destroys fence 1; the second finds the handle empty and must add nothing to
    // the log.
    b.reset();
    b.reset();
    EXPECT_EQ(destroyed, (Log{{fakeDevice(), fakeFence(2)}, {fakeDevice(), fakeFence(1)}}));
}

TEST_F(VulkanHandleTest, SelfMoveKeepsTheObjectAndReleaseGivesItUp) {
    UniqueFence a = make(3);
    UniqueFence& alias = a;
    // A move that destroyed the target's object before taking the source's would log fence 3 here
    // and lose it.
    a = std::move(alias);
    EXPECT_EQ(a.get(), fakeFence(3));
    EXPECT_TRUE(destroyed.empty());
    // After release the caller owns the fence, so assigning over the emptied handle has nothing to
    // destroy.
    EXPECT_EQ(a.release(), fakeFence(3));
    EXPECT_FALSE(a);
    a = UniqueFence();
    EXPECT_TRUE(destroyed.empty());
}

}  // namespace
}  // namespace tallyforge::gpu
