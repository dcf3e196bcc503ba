/*
 * Checks, on hand-built data and so without a Vulkan driver, how a physical device and then a
 * queue family are picked. Both functions under test return a position in the list they are given,
 * or nullopt when no entry qualifies. The device table feeds one parameterized test, so a new
 * ranking rule needs only a new row; the queue family rules sit in a single test of their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "workloads/gpu/device_selection.h"

namespace tallyforge::gpu {
namespace {

constexpr auto discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto virtualGPU = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr auto cpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr auto other = VK_PHYSICAL_DEVICE_TYPE_OTHER;
// The table pins only these two points: 1.0 is rejected and 1.3 accepted. Where the minimum lies
// between them is not tested here.
constexpr std::uint32_t v10 = VK_API_VERSION_1_0;
constexpr std::uint32_t v13 = VK_API_VERSION_1_3;

struct SelectionCase {
    const char* name;
    std::vector<DeviceCandidate> candidates;
    // Index into candidates, not a queue family number: in integratedBeatsVirtualAndCpu the winner
    // carries family 1 but the expected value is 2.
    std::optional<std::size_t> chosen;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SelectionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SelectionCase& selection, std::ostream* out) {
    *out << selection.name;
}

class ChooseDefaultDevice : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ChooseDefaultDevice, PicksByTypeThenOrder) {
    EXPECT_EQ(chooseDefaultDevice(GetParam().candidates), GetParam().chosen);
}

// The rows fix the order discrete, integrated, virtual, CPU, other, with the earlier entry winning
// a tie. Version and queue family are filters applied ahead of the type, so a discrete device at
// 1.0 loses to a CPU device at 1.3. Each row's name becomes part of the test name and must be
// unique, using only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseDefaultDevice,
    ::testing::Values(
        SelectionCase{"none", {}, std::nullopt}, SelectionCase{"cpuAlone", {{cpu, v13, 0}}, 0},
        SelectionCase{"discreteBeatsEarlierIntegratedAndCpu",
                      {{cpu, v13, 0}, {integrated, v13, 0}, {discrete, v13, 0}},
                      2},
        SelectionCase{
            "integratedBeatsVirtualAndCpu", {{virtualGPU, v13, 0}, {cpu, v13, 0}, {integrated, v13, 1}}, 2},
        SelectionCase{"virtualBeatsCpu", {{cpu, v13, 0}, {virtualGPU, v13, 0}}, 1},
        SelectionCase{"cpuBeatsOther", {{other, v13, 0}, {cpu, v13, 0}}, 1},
        SelectionCase{"firstOfTwoDiscrete", {{discrete, v13, 3}, {discrete, v13, 0}}, 0},
        SelectionCase{"vulkan10IsPassedOver", {{discrete, v10, 0}, {cpu, v13, 0}}, 1},
        SelectionCase{"noComputeQueueIsPassedOver", {{discrete, v13, std::nullopt}, {cpu, v13, 0}}, 1},
        SelectionCase{"nothingQualifies", {{discrete, v10, 0}, {cpu, v13, std::nullopt}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseQueueFamily, PrefersGraphicsWithComputeThenComputeAlone) {
    const auto family = [](VkQueueFlags flags, std::uint32_t count = 1) {
        VkQueueFamilyProperties properties{};
        properties.queueFlags = flags;
        properties.queueCount = count;
        return properties;
    };
    // Index 2 has the wanted flags but no queues, so it must be skipped. Index 3 then wins over
    // the compute-only family at index 1, although that one comes first.
    const std::vector<VkQueueFamilyProperties> mixed{
        family(VK_QUEUE_TRANSFER_BIT), family(VK_QUEUE_COMPUTE_BIT),
        family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 0),
        family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT)};
    EXPECT_EQ(chooseQueueFamily(mixed), 3u);
    EXPECT_EQ(chooseQueueFamily(std::vector{family(VK_QUEUE_GRAPHICS_BIT), family(VK_QUEUE_COMPUTE_BIT)}),
              1u);
    EXPECT_EQ(chooseQueueFamily(std::vector{family(VK_QUEUE_GRAPHICS_BIT), family(VK_QUEUE_TRANSFER_BIT)}),
              std::nullopt);
}

}  // namespace
}  // namespace tallyforge::gpu
