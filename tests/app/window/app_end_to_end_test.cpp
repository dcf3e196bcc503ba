/*
 * Runs the built app as a child process on an X display and judges it by what its test probe
 * prints. The callback given to runProcess sees the output so far and returns a signal to send, or
 * 0 to let the app go on. The first test uses it as a small state machine that clicks and types
 * through xdotool, then inspects the settings and history left on disk. The second uses it to read
 * the live process's memory map before ending it. Both give the app a temporary home for its
 * configuration.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "cli/subprocess.h"
#include "history/run_history.h"

namespace tallyforge {
namespace {

using tallyforge::testing::runProcess;

// Where the probe reported each control's centre.
std::map<std::string, std::pair<int, int>> positions(const std::string& out) {
    // Keyed by widget name, so if a widget is reported more than once the last position wins.
    // Coordinates may be negative.
    std::map<std::string, std::pair<int, int>> found;
    static const QRegularExpression line(QStringLiteral(R"(^probe: widget (\S+) (-?\d+) (-?\d+)$)"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromStdString(out));
    while (matches.hasNext()) {
        const auto match = matches.next();
        found[match.captured(1).toStdString()] = {match.captured(2).toInt(), match.captured(3).toInt()};
    }
    return found;
}

// True only if the command ran and exited with 0. Its output is dropped, so a failure shows up
// just as a failed expectation in the caller.
bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts the real app, selects CPU Single-Core with a click, presses "Selected", reads the row's
// score from the window, and quits with Ctrl-Q; the run is then in the history.
TEST(AppEndToEndTest, SelectedOnCPUSingleCoreShowsItsScoreAndCtrlQQuits) {
    // Checked first, because without the tool the app would wait for clicks until the two-minute
    // limit.
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    enum class Step { waitForPaint, waitForRow, waitForScore, quitting } step = Step::waitForPaint;
    std::string score;
    const auto result = runProcess(
        {TALLYFORGE_APP_PATH, "--test-probe", "--test-target-seconds=0.5"},
        {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
         "XDG_DATA_HOME=" + home.filePath("data").toStdString(), "TALLYFORGE_HISTORY="},
        [&](const std::string& out, const std::string&) {
            // Each call handles one step and searches the whole output again, so a line that
            // arrived earlier is still found. The step must change in the same call that acts, or
            // the next output would repeat the clicks.
            switch (step) {
                case Step::waitForPaint: {
                    const auto at = positions(out);
                    // Output can arrive in pieces, so nothing is clicked until both positions are
                    // known.
                    if (!at.count("row.cpuInteger") || !at.count("sidebarSelected")) return 0;
                    // The row is clicked before the button, since the button runs whatever is
                    // selected at that moment.
                    const auto [rx, ry] = at.at("row.cpuInteger");
                    const auto [sx, sy] = at.at("sidebarSelected");
                    EXPECT_TRUE(
                        xdotool("mousemove " + std::to_string(rx) + " " + std::to_string(ry) + " click 1"));
                    EXPECT_TRUE(
                        xdotool("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1"));
                    step = Step::waitForRow;
                    return 0;
                }
                case Step::waitForRow:
                    if (out.find("probe: row cpuInteger running") != std::string::npos)
                        step = Step::waitForScore;
                    return 0;
                case Step::waitForScore: {
                    static const QRegularExpression done(
                        QStringLiteral(R"(probe: row cpuInteger done (\S+))"));
                    const auto match = done.match(QString::fromStdString(out));
                    if (!match.hasMatch()) return 0;
                    // Taken before the quit key is sent. The value is compared with nothing on the
                    // way, just checked to be a positive number at the end.
                    score = match.captured(1).toStdString();
                    EXPECT_TRUE(xdotool("key ctrl+q"));
                    step = Step::quitting;
                    return 0;
                }
                case Step::quitting:
                    return 0;
            }
            return 0;
        },
        std::chrono::seconds(120));

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Shows how far the sequence got; any earlier step means the app ended or timed out before
    // Ctrl-Q was sent.
    EXPECT_EQ(step, Step::quitting) << result.out;
    // Must stop the test here, because std::stod throws on empty text.
    ASSERT_FALSE(score.empty()) << result.out;
    EXPECT_GT(std::stod(score), 0) << score;
    // Only CPU Single-Core ran.
    EXPECT_EQ(result.out.find("probe: row cpuFloating done"), std::string::npos);
    EXPECT_EQ(result.out.find("probe: row metalVisual running"), std::string::npos);
    // Quitting closed the window, which saved its frame.
    QSettings saved(home.filePath("config/Tallyforge/Tallyforge.conf"), QSettings::IniFormat);
    // Read after the process has ended, so this is what really reached the disk.
    EXPECT_TRUE(saved.value("TallyforgeMainWindowHasSavedFrame").toBool());
    EXPECT_TRUE(saved.value("TallyforgeMainWindowFrame").toString().startsWith("{{"));
    // Quitting right after the run still kept it, with its score.
    const std::string file = home.filePath("data/tallyforge/history.sqlite3").toStdString();
    history::Options existing;
    // With creation off, a missing history makes the open fail instead of yielding a new, empty
    // one.
    existing.create = false;
    auto kept = history::RunHistory::open(history::locationFromText(file, file), existing);
    ASSERT_TRUE(kept) << kept.error().message;
    history::RunFilter filter;
    filter.benchmark = BenchmarkID::cpuInteger;
    auto runs = kept->runs(filter);
    // Exactly one run is required, and the size is looked at only if the query succeeded. The
    // checks below then use the front element.
    ASSERT_TRUE(runs && runs->size() == 1u) << result.out;
    EXPECT_EQ(runs->front().run.source, "app");
    EXPECT_EQ(runs->front().run.title, "Selected Test Summary");
    EXPECT_EQ(runs->front().run.total, 1);
    EXPECT_EQ(runs->front().benchmark->status, "ok");
}

// The machine panel names the GPU from a child process: the window shows the same name the GPU
// layer gives, and the driver (a software rasterizer brings a whole compiler) stays out of the
// window's process until a GPU benchmark runs; so does libcrypto until CPU Workflow runs.
TEST(AppEndToEndTest, TheIdleWindowNamesTheGPUWithoutLoadingDriversOrLibcrypto) {
    const auto named =
        runProcess({TALLYFORGE_APP_PATH, "--print-gpu-name"}, {}, {}, std::chrono::seconds(60));
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // No output means that no GPU was found, which the window shows as Unavailable. Otherwise the
    // first line is the name; without a line break the whole output is taken.
    const std::string expected =
        named.out.empty() ? "Unavailable" : named.out.substr(0, named.out.find('\n'));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    std::string maps;
    const auto result = runProcess(
        {TALLYFORGE_APP_PATH, "--test-probe"},
        {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString()},
        [&](const std::string& out, const std::string&) {
            static const QRegularExpression process(QStringLiteral(R"(probe: process (\d+))"));
            const auto match = process.match(QString::fromStdString(out));
            // Waits for the process number and for the ssdRandom row, so the map is not taken
            // before the window has reported its rows.
            if (!match.hasMatch() || out.find("probe: row ssdRandom") == std::string::npos) return 0;
            // This file lists the libraries mapped into the process and exists only while the
            // process lives, so it is read here, before the signal is returned.
            std::ifstream file("/proc/" + match.captured(1).toStdString() + "/maps");
            maps.assign(std::istreambuf_iterator<char>(file), {});
            return SIGTERM;
        },
        std::chrono::seconds(60));
    // An empty map would satisfy the three "not found" checks at the end without proving anything.
    ASSERT_FALSE(maps.empty()) << result.out << result.err;
    static const QRegularExpression gpuRow(QStringLiteral(R"(probe: machine Vulkan GPU: ([^\n]*))"));
    const auto row = gpuRow.match(QString::fromStdString(result.out));
    ASSERT_TRUE(row.hasMatch()) << result.out;
    EXPECT_EQ(row.captured(1).toStdString(), expected);
    // The loader may be linked; no driver (libvulkan_<name>.so) and no LLVM are mapped.
    EXPECT_EQ(maps.find("/libvulkan_"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("libLLVM"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/libcrypto.so"), std::string::npos) << maps;
}

}  // namespace
}  // namespace tallyforge
