// The real app reads this machine's power for its dashboard and says what it found.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <regex>
#include <string>

#include "cli/subprocess.h"
#include "probes/power_meters.h"

namespace tallyforge {
namespace {

using tallyforge::testing::runProcess;

TEST(AppPowerTest, TheDashboardShowsThisMachinesPowerOrWhyNot) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    static const QRegularExpression power(QStringLiteral(R"(probe: power ([^\n]*)\n)"));
    const auto result = runProcess(
        {TALLYFORGE_APP_PATH, "--test-probe"},
        {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
         "XDG_DATA_HOME=" + home.filePath("data").toStdString(), "TALLYFORGE_HISTORY="},
        [&](const std::string& out, const std::string&) {
            return power.match(QString::fromStdString(out)).hasMatch() ? SIGTERM : 0;
        },
        std::chrono::seconds(60));
    const auto shown = power.match(QString::fromStdString(result.out));
    ASSERT_TRUE(shown.hasMatch()) << result.out << result.err;
    const std::string text = shown.captured(1).toStdString();
    // What the machine offers decides the word: on a virtual machine, "Unavailable".
    const PowerMeters meters = findPowerMeters("/");
    switch (powerStateOf(meters)) {
        case PowerState::absent:
            EXPECT_EQ(text, "Unavailable");
            break;
        case PowerState::needsPermission:
            EXPECT_EQ(text, "Needs permission");
            break;
        case PowerState::present:
            // A figure, or a dash where the sources gave none over the first interval.
            EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d W|--)"))) << text;
            break;
    }
}

}  // namespace
}  // namespace tallyforge
