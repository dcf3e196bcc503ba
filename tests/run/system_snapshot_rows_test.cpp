#include "run/system_snapshot_rows.h"

#include <gtest/gtest.h>

#include "workloads/gpu/device.h"

namespace tallyforge::SystemSnapshot {
namespace {

// The program's rows are the probes' with the GPU layer's default device filled in, built once.
TEST(SystemSnapshotRowsTest, AreTheMachinesWithTheDefaultGPUBuiltOnce) {
    const std::vector<Row>& built = rows();
    EXPECT_EQ(&built, &rows());
    std::vector<Row> expected = makeRows(machineSources());
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(expected[4].label, "Vulkan GPU");
    expected[4].value = defaultGPUDeviceName().value_or("Unavailable");
    EXPECT_EQ(built, expected);
}

}  // namespace
}  // namespace tallyforge::SystemSnapshot
