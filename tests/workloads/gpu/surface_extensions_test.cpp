// Which window-system extensions the process's instance asks for: only those of a display the
// environment names, so a run without a desktop session has no layer probing for one.
#include <gtest/gtest.h>

#include "workloads/gpu/process_instance.h"

namespace tallyforge::gpu {
namespace {

using Names = std::vector<std::string>;

// The offer shared by the first four cases. It includes names that no case expects back, such as
// VK_KHR_display, so a choice that passed the whole offer through would fail.
const Names kMesa{"VK_KHR_device_group_creation",
                  "VK_KHR_surface",
                  "VK_KHR_wayland_surface",
                  "VK_KHR_xcb_surface",
                  "VK_KHR_xlib_surface",
                  "VK_EXT_debug_utils",
                  "VK_KHR_display",
                  "VK_KHR_get_surface_capabilities2"};

struct SurfaceCase {
    const char* name;
    Names offered;
    NamedDisplays displays;
    Names chosen;
};

class SurfaceExtensionsTest : public ::testing::TestWithParam<SurfaceCase> {};

// Compares whole lists, so order counts too: with both displays named, the X11 extensions come
// before the Wayland one, although the offer lists Wayland first.
TEST_P(SurfaceExtensionsTest, AreThoseOfTheNamedDisplays) {
    EXPECT_EQ(chooseSurfaceExtensions(GetParam().offered, GetParam().displays), GetParam().chosen);
}

// The generic VK_KHR_surface and a display's own extension are useful only together, so either one
// alone yields an empty list, as does a named display whose extension is not offered. The case
// names become part of the test names and must stay unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Displays, SurfaceExtensionsTest,
    ::testing::Values(
        SurfaceCase{"headless", kMesa, {}, {}},
        SurfaceCase{
            "x11", kMesa, {.x11 = true}, {"VK_KHR_surface", "VK_KHR_xcb_surface", "VK_KHR_xlib_surface"}},
        SurfaceCase{"wayland", kMesa, {.wayland = true}, {"VK_KHR_surface", "VK_KHR_wayland_surface"}},
        SurfaceCase{
            "xwayland",
            kMesa,
            {.x11 = true, .wayland = true},
            {"VK_KHR_surface", "VK_KHR_xcb_surface", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface"}},
        SurfaceCase{"waylandNotOffered", {"VK_KHR_surface", "VK_KHR_xcb_surface"}, {.wayland = true}, {}},
        SurfaceCase{"noGenericSurface", {"VK_KHR_xcb_surface"}, {.x11 = true}, {}},
        SurfaceCase{"genericAlone", {"VK_KHR_surface"}, {.x11 = true, .wayland = true}, {}},
        SurfaceCase{"nothingOffered", {}, {.x11 = true}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::gpu
