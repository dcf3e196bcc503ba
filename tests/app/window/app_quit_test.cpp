#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/subprocess.h"

namespace tallyforge {
namespace {

using tallyforge::testing::ProcessResult;
using tallyforge::testing::ProcessStep;
using tallyforge::testing::runProcessWithInput;
using Clock = std::chrono::steady_clock;

// The platform of the session the window tests run in: X (Xvfb) or, in the Wayland stage of
// scripts/test, a headless Weston that offers no input injection; so every quit here goes
// through the app's test probe or a signal, never through synthetic keys or clicks.
std::string sessionPlatform() {
    const char* platform = std::getenv("TALLYFORGE_WINDOW_PLATFORM");
    return platform != nullptr && std::string_view(platform) == "wayland" ? "wayland" : "xcb";
}

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The app's environment: on X, as under a bare Xvfb outside any desktop session (no runtime
// directory; the app's own private one goes in TMPDIR); on Wayland the session's runtime
// directory holds the compositor's socket.
std::vector<std::string> appEnvironment(const QTemporaryDir& home) {
    std::vector<std::string> environment{"QT_QPA_PLATFORM=" + sessionPlatform(),
                                         "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
                                         "XDG_DATA_HOME=" + home.filePath("data").toStdString(),
                                         "TALLYFORGE_HISTORY=", "TMPDIR=" + home.path().toStdString()};
    if (sessionPlatform() == "xcb") environment.push_back("XDG_RUNTIME_DIR=");
    // Under LeakSanitizer, a leak still fails the test; the list of suppressions it matched
    // (the drivers' and libdbus's buffers kept for the life of the process) is not the app's output.
    if (const char* leaks = std::getenv("LSAN_OPTIONS"))
        environment.push_back(std::string("LSAN_OPTIONS=") + leaks + ":print_suppressions=0");
    return environment;
}

// Starts the app and in it one benchmark (CPU Single-Core unless named), the timed ones with a
// target far longer than any test here takes; once the row runs, `during` is the process's watch
// (it sees the output so far).
ProcessResult runDuringARun(const QTemporaryDir& home,
                            const std::function<ProcessStep(const std::string&)>& during,
                            const std::string& benchmark = "cpuInteger") {
    bool started = false;
    bool running = false;
    return runProcessWithInput(
        {TALLYFORGE_APP_PATH, "--test-probe", "--test-target-seconds=120"}, appEnvironment(home),
        [&](const std::string& out, const std::string&) -> ProcessStep {
            if (!started) {
                if (!has(out, "probe: widget sidebarSelected")) return {};
                started = true;
                return {0, "click row." + benchmark + "\nclick sidebarSelected\n"};
            }
            if (!running && !has(out, "probe: row " + benchmark + " running")) return {};
            running = true;
            return during(out);
        },
        std::chrono::seconds(90));
}

// How a person ends the app while CPU Single-Core runs, each one way.
struct QuitPath {
    const char* name;
    const char* command;  // a probe command, or nullptr
    int signal;           // or a signal
};

class AppQuitTest : public ::testing::TestWithParam<QuitPath> {};

// Every way of quitting ends the process with status 0 through the app's own end (the window and
// the store gone, the pass joined), with the run stopped rather than finished: well before its
// target, the row back to idle, and nothing on standard error.
TEST_P(AppQuitTest, EndsTheProcessCleanlyAndStopsTheRun) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QuitPath& path = GetParam();
    std::optional<Clock::time_point> quitAt;
    const ProcessResult result = runDuringARun(home, [&](const std::string&) -> ProcessStep {
        if (quitAt) return {};
        quitAt = Clock::now();
        if (path.command != nullptr) return {0, std::string(path.command) + "\n"};
        return {path.signal, {}};
    });
    const auto ended = Clock::now();

    ASSERT_TRUE(quitAt.has_value()) << result.out << result.err;
    // On the session's own platform.
    EXPECT_TRUE(has(result.out, " on " + sessionPlatform() + "\n")) << result.out;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (path.command != nullptr) {
        EXPECT_TRUE(has(result.out, "probe: done " + std::string(path.command))) << result.out;
    }
    EXPECT_TRUE(has(result.out, "probe: ended with status 0")) << result.out;
    // Stopped: the row is idle again and the log says so, long before its 120 s target.
    const std::string afterStart = result.out.substr(result.out.find("probe: row cpuInteger running"));
    EXPECT_TRUE(has(afterStart, "probe: row cpuInteger idle")) << afterStart;
    EXPECT_TRUE(has(afterStart, "] Run stopped")) << afterStart;
    EXPECT_FALSE(has(afterStart, "probe: row cpuInteger done")) << afterStart;
    EXPECT_LT(ended - *quitAt, std::chrono::seconds(30));
    // Nothing that reads as an error (Qt's warning about a missing runtime directory among
    // them), and the private runtime directory gone with the process.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(QDir(home.path()).entryList({"Tallyforge-runtime-*"}, QDir::AllEntries).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, AppQuitTest,
                         ::testing::Values(QuitPath{"QuitMenuItem", "trigger Quit Tallyforge", 0},
                                           QuitPath{"ClosingTheLastWindow", "close Tallyforge", 0},
                                           QuitPath{"SIGTERM", nullptr, SIGTERM},
                                           QuitPath{"SIGINT", nullptr, SIGINT},
                                           QuitPath{"SIGHUP", nullptr, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the main window while About is open stops the run but does not quit; closing About,
// the last window, then does.
TEST(AppQuitWindowsTest, TheAppQuitsWhenItsLastWindowCloses) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    enum class Step { openAbout, waitForAbout, waitForStop, waitStill, closingAbout } step = Step::openAbout;
    Clock::time_point stoppedAt{};
    std::string beforeLastClose;
    const ProcessResult result = runDuringARun(home, [&](const std::string& out) -> ProcessStep {
        switch (step) {
            case Step::openAbout:
                step = Step::waitForAbout;
                return {0, "trigger About Tallyforge\n"};
            case Step::waitForAbout:
                if (!has(out, "probe: done trigger About Tallyforge")) return {};
                step = Step::waitForStop;
                return {0, "close Tallyforge\n"};
            case Step::waitForStop: {
                const auto closed = out.find("probe: done close Tallyforge");
                if (closed == std::string::npos || !has(out.substr(closed), "] Run stopped")) return {};
                stoppedAt = Clock::now();
                step = Step::waitStill;
                return {};
            }
            case Step::waitStill:
                // Still running a while after the main window went, About still open.
                if (Clock::now() - stoppedAt < std::chrono::seconds(2)) return {};
                beforeLastClose = out;
                step = Step::closingAbout;
                return {0, "close About Tallyforge\n"};
            case Step::closingAbout:
                return {};
        }
        return {};
    });

    EXPECT_EQ(step, Step::closingAbout) << result.out << result.err;
    EXPECT_FALSE(has(beforeLastClose, "probe: ended")) << beforeLastClose;
    EXPECT_TRUE(has(beforeLastClose, "probe: row cpuInteger idle")) << beforeLastClose;
    EXPECT_TRUE(has(result.out, "probe: done close About Tallyforge")) << result.out;
    EXPECT_TRUE(has(result.out, "probe: ended with status 0")) << result.out;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// The session ending (SIGTERM) in the middle of a storage test: the test's scratch file, of up to
// a gigabyte, is removed before the process ends, as it is for Stop.
TEST(AppQuitStorageTest, SIGTERMDuringAStorageTestLeavesNoScratchFile) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    std::optional<Clock::time_point> runningAt;
    const ProcessResult result = runDuringARun(
        home,
        [&](const std::string&) -> ProcessStep {
            if (!runningAt) runningAt = Clock::now();
            // A moment in, with the scratch file being written.
            return Clock::now() - *runningAt < std::chrono::seconds(1) ? ProcessStep{}
                                                                       : ProcessStep{SIGTERM, {}};
        },
        "ssdSequential");

    ASSERT_TRUE(runningAt.has_value()) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(has(result.out, "] Run stopped")) << result.out;
    EXPECT_TRUE(QDir(home.path()).entryList({"Tallyforge-*"}, QDir::AllEntries).isEmpty())
        << QDir(home.path()).entryList().join(' ').toStdString();
}

}  // namespace
}  // namespace tallyforge
