// Runs a folder's GoogleTest cases inside a QApplication, on the offscreen platform unless the
// caller chose one. Window tests (built with tallyforge_test(... XCB)) run on xcb under the Xvfb
// display that scripts/test starts; without a display they are skipped (exit 77), unless
// TALLYFORGE_REQUIRE_DISPLAY is set, as scripts/test does, so CI can never skip them silently.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery at build time lists the cases only; it needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (std::string_view(platform) == "xcb" && std::getenv("DISPLAY") == nullptr) {
        if (std::getenv("TALLYFORGE_REQUIRE_DISPLAY") != nullptr) {
            std::fprintf(stderr, "window tests need a display: DISPLAY is not set\n");
            return 1;
        }
        std::fprintf(stderr, "no DISPLAY: window tests skipped\n");
        return 77;
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
