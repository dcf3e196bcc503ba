/*
 * Runs the app as a child process on a prepared settings file and judges it by the probe lines it
 * prints. The settings are written first, the environment points the app at them, and the captured
 * output is parsed once the process has ended.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/subprocess.h"

namespace tallyforge {
namespace {

using tallyforge::testing::runProcess;

bool inWaylandSession() {
    // getenv gives null for an unset variable and a string_view must not be built from null, so
    // the null check comes first.
    const char* platform = std::getenv("TALLYFORGE_WINDOW_PLATFORM");
    return platform != nullptr && std::string_view(platform) == "wayland";
}

// The real app in the Wayland session scripts/test starts: the main window paints, takes the saved
// size, and leaves its position to the compositor (a Wayland client cannot place its windows).
TEST(AppWaylandTest, TheMainWindowPaintsWithItsSavedSize) {
    if (!inWaylandSession()) GTEST_SKIP() << "runs in the Wayland stage of scripts/test";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        // The end of this block destroys the QSettings object, which writes the file out before
        // the app starts. The path matches the XDG_CONFIG_HOME passed below.
        QSettings saved(home.filePath("config/Tallyforge/Tallyforge.conf"), QSettings::IniFormat);
        saved.setValue("TallyforgeMainWindowHasSavedFrame", true);
        saved.setValue("TallyforgeMainWindowFrame", "{{40, 50}, {1000, 700}}");
    }
    const auto result = runProcess(
        {TALLYFORGE_APP_PATH, "--test-probe"},
        {"QT_QPA_PLATFORM=wayland", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString()},
        [&](const std::string& out, const std::string&) {
            // Yields 0 until the ssdRandom row has been printed, then SIGTERM.
            return out.find("probe: row ssdRandom") != std::string::npos ? SIGTERM : 0;
        },
        std::chrono::seconds(60));
    static const QRegularExpression window(QStringLiteral(R"(probe: window (\d+) (\d+) on (\S+))"));
    const auto match = window.match(QString::fromStdString(result.out));
    ASSERT_TRUE(match.hasMatch()) << "the window never painted:\n" << result.out << result.err;
    EXPECT_EQ(match.captured(3).toStdString(), "wayland");
    EXPECT_EQ(match.captured(1).toInt(), 1000);
    EXPECT_EQ(match.captured(2).toInt(), 700);
    EXPECT_NE(result.out.find("probe: widget sidebarSelected"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tallyforge
