#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "workloads/gpu/device.h"

namespace tallyforge::gpu {

// A fixture holding the default device. These tests run on real Vulkan; without a device (Mesa's
// lavapipe is enough) they fail rather than pass unseen.
class GpuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = GpuDevice::openDefault();
        ASSERT_TRUE(opened.has_value())
            << "no Vulkan device (install mesa-vulkan-drivers): " << opened.error().text();
        device.emplace(std::move(*opened));
    }
    std::optional<GpuDevice> device;
};

// Whether the sanitizer build runs the tests; heavier cases shrink there.
inline bool sanitizedBuild() {
    const char* value = std::getenv("TALLYFORGE_SANITIZED");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace tallyforge::gpu
