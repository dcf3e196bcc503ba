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

// The window systems the environment names for this process (DISPLAY, WAYLAND_DISPLAY).
struct NamedDisplays {
    bool x11 = false;
    bool wayland = false;
};
NamedDisplays namedDisplays();

// The window-system extensions to create the instance with: VK_KHR_surface first, then the
// platform surfaces of the named displays that `offered` holds; none when no platform surface is
// left. Only for a display the process can reach: with a platform surface enabled, a layer that
// picks the default device (Mesa's device-select) connects to that window system's server to
// find the device it runs on, and a client library with nothing to connect to complains on the
// terminal (libwayland outside a desktop session).
std::vector<std::string> chooseSurfaceExtensions(const std::vector<std::string>& offered,
                                                 NamedDisplays displays);

// The instance made through the loader `loaderName`, or why there is none (the loader is missing,
// older than Vulkan 1.1, or no instance could be created). A failure is not remembered.
// Safe to call from any thread.
Expected<const ProcessInstance*, GpuError> processInstance(const char* loaderName);

}  // namespace tallyforge::gpu
