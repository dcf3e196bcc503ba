#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stop_token>

#include "workloads/gpu/device.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"

namespace tallyforge {
namespace {

// Checks, in a child process whose Vulkan loader is pointed at no driver before its first
// Vulkan call, that the machine reads as having no GPU and both benchmarks are skipped at their
// full default sizes and times (so returning at once is part of what is checked).
int checkEverythingReadsAsNoDevice(const char* driverList) {
    setenv("VK_ICD_FILENAMES", driverList, 1);
    setenv("VK_DRIVER_FILES", driverList, 1);
    int faults = 0;
    const auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "not as without a device: %s\n", what);
            ++faults;
        }
    };
    check(!defaultGPUDeviceName().has_value(), "defaultGPUDeviceName");
    check(!hasDefaultGPUDevice(), "hasDefaultGPUDevice");
    const auto opened = gpu::GpuDevice::openDefault();
    check(!opened && opened.error().kind == gpu::GpuErrorKind::noDevice, "openDefault");
    const BenchmarkOutcome skipped =
        BenchmarkOutcome::skipped("No Vulkan device is available on this machine.");
    std::stop_source source;
    check(BenchmarkRunner::runMetalCompute(source.get_token()) == skipped, "runMetalCompute");
    check(BenchmarkRunner::runRawMetalDecode(source.get_token()) == skipped, "runRawMetalDecode");
    return faults == 0 ? 0 : 1;
}

class NoVulkanDriver : public ::testing::TestWithParam<const char*> {
protected:
    // A fresh process: the parent's loader state must not leak into the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(NoVulkanDriver, MeansNoDeviceAndSkippedBenchmarks) {
    const char* driverList = GetParam();
    EXPECT_EXIT(std::_Exit(checkEverythingReadsAsNoDevice(driverList)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(DriverLists, NoVulkanDriver,
                         ::testing::Values("/nonexistent/tallyforge-no-driver.json",
                                           TALLYFORGE_TEST_DATA_DIR "/empty_driver_list.json"),
                         [](const auto& info) { return info.index == 0 ? "Missing" : "Empty"; });

}  // namespace
}  // namespace tallyforge
