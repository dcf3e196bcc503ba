#pragma once

// The process's one Vulkan instance. Created on the first successful request and never destroyed:
// destroying it would make the loader unload the drivers while they still hold global state.
// Devices come and go with each benchmark; the instance is the loader's, not a benchmark's.
#include <string>
#include <vector>

#include "platform/expected.h"
#include "workloads/gpu/gpu_error.h"
#include "workloads/gpu/vulkan_functions.h"

namespace tallyforge::gpu {

struct ProcessInstance {
    GlobalFunctions global;
    InstanceFunctions functions;
    VkInstance instance = VK_NULL_HANDLE;
    // The window-system extensions the instance was created with, so a window can make a surface.
    std::vector<std::string> surfaceExtensions;
};

// The instance made through the loader `loaderName`, or why there is none (the loader is missing,
// older than Vulkan 1.1, or no instance could be created). A failure is not remembered.
// Safe to call from any thread.
Expected<const ProcessInstance*, GpuError> processInstance(const char* loaderName);

}  // namespace tallyforge::gpu
