// Two real app processes: the second start brings the first to the front and ends without a
// window of its own; an app with other settings is a separate instance.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include "cli/subprocess.h"

namespace tallyforge {
namespace {

using tallyforge::testing::runProcess;

// The first instance stays up for the whole test: its watch starts the other two processes in
// turn, and it gets SIGTERM once its own output says that another start raised it. What the three
// printed and left behind is checked afterwards.
TEST(AppSingleInstanceTest, ASecondStartRaisesTheFirstAndEndsWhileOtherSettingsStartTheirOwn) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string runtime = "XDG_RUNTIME_DIR=" + home.filePath("runtime").toStdString();
    ASSERT_TRUE(QDir().mkdir(home.filePath("runtime")));
    // The XDG rules want a runtime directory with mode 0700, and Qt warns about one with other
    // permissions.
    ASSERT_TRUE(QFile::setPermissions(home.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::vector<std::string> first = {
        "QT_QPA_PLATFORM=xcb", runtime, "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
        "XDG_DATA_HOME=" + home.filePath("data").toStdString(), "TALLYFORGE_HISTORY="};
    std::vector<std::string> other = first;
    // Index 2 is the configuration directory in the list above, so the order of that list matters
    // here. The runtime and data directories stay shared, which leaves the settings as the one
    // difference between the instances.
    other[2] = "XDG_CONFIG_HOME=" + home.filePath("other-config").toStdString();

    testing::ProcessResult second;
    testing::ProcessResult separate;
    bool asked = false;
    const auto result = runProcess(
        {TALLYFORGE_APP_PATH, "--test-probe"}, first,
        [&](const std::string& out, const std::string&) {
            if (out.find("probe: painted") == std::string::npos) return 0;
            // The watch runs again as output grows, so the flag makes the two inner processes
            // start once. Both calls block inside the watch, while the first app is still up and
            // able to answer.
            if (!asked) {
                asked = true;
                second =
                    runProcess({TALLYFORGE_APP_PATH, "--test-probe"}, first, {}, std::chrono::seconds(30));
                separate = runProcess(
                    {TALLYFORGE_APP_PATH, "--test-probe"}, other,
                    [](const std::string& own, const std::string&) {
                        // This instance has a window of its own and would stay open, so it gets
                        // SIGTERM once it has painted.
                        return own.find("probe: painted") != std::string::npos ? SIGTERM : 0;
                    },
                    std::chrono::seconds(60));
            }
            return out.find("probe: raised by another start") != std::string::npos ? SIGTERM : 0;
        },
        std::chrono::seconds(90));

    EXPECT_TRUE(asked) << result.out << result.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("Tallyforge is already running: its window was brought to the front."),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out.find("probe: painted"), std::string::npos) << "the second start opened a window";
    EXPECT_NE(second.out.find("probe: another instance is running"), std::string::npos) << second.out;
    EXPECT_NE(result.out.find("probe: raised by another start"), std::string::npos) << result.out;
    EXPECT_NE(separate.out.find("probe: painted"), std::string::npos) << separate.out << separate.err;
    EXPECT_NE(result.out.find("probe: ended with status 0"), std::string::npos) << result.out;
    // Hidden entries are listed too, since a lock or socket may have a name that starts with a
    // dot.
    EXPECT_TRUE(QDir(home.filePath("runtime"))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                    .isEmpty())
        << "the instances left their lock or socket behind";
}

}  // namespace
}  // namespace tallyforge
