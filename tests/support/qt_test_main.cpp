// Runs a folder's GoogleTest cases inside a QApplication, on the offscreen platform unless the
// caller chose one. Window tests (built with tallyforge_test(... XCB)) run on xcb under the Xvfb
// display that scripts/test starts, or on the Wayland compositor it starts when
// TALLYFORGE_WINDOW_PLATFORM=wayland; without a display they are skipped (exit 77), unless
// TALLYFORGE_REQUIRE_DISPLAY is set, as scripts/test does, so CI can never skip them silently.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/runtime_directory.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery at build time lists the cases only; it needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* windowPlatform = std::getenv("TALLYFORGE_WINDOW_PLATFORM");
    if (platform != nullptr && std::string_view(platform) == "xcb" && windowPlatform != nullptr &&
        std::string_view(windowPlatform) == "wayland") {
        setenv("QT_QPA_PLATFORM", "wayland", 1);  // the window tests, in a Wayland session
        platform = std::getenv("QT_QPA_PLATFORM");
    }
    const auto missing = [](const char* variable) {
        if (std::getenv("TALLYFORGE_REQUIRE_DISPLAY") != nullptr) {
            std::fprintf(stderr, "window tests need a display: %s is not set\n", variable);
            return 1;
        }
        std::fprintf(stderr, "no %s: window tests skipped\n", variable);
        return 77;
    };
    if (platform == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (std::string_view(platform) == "xcb" && std::getenv("DISPLAY") == nullptr) {
        return missing("DISPLAY");
    } else if (std::string_view(platform) == "wayland" && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return missing("WAYLAND_DISPLAY");
    }
    // Without a session's runtime directory Qt would make one in the temporary directory and
    // leave it there; the tests get a private one that goes when they end.
    const tallyforge::ProcessRuntimeDirectory runtime;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
