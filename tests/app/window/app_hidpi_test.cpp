// At twice the scale (QT_SCALE_FACTOR=2: the test display's 1920 x 1200 is 960 x 600), every
// window of the real app opens whole inside the available screen area with a minimum the screen
// holds: the main window (with Run and Selected in reach), History, Help, About and the
// benchmark window of a run.
#include <gtest/gtest.h>

#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <string>

#include "cli/subprocess.h"

namespace tallyforge {
namespace {

using tallyforge::testing::ProcessStep;
using tallyforge::testing::runProcessWithInput;

// One window as the probe reports it, in scaled units: the test display's available area is 960 x
// 600 here, not 1920 x 1200.
struct Shown {
    QRect frame;
    QSize minimum;
    QRect available;
};

// The windows reported by the probe's last "windows" answer, by title.
std::map<std::string, Shown> windowsIn(const std::string& out) {
    // Keyed by title, so if a title is reported twice in the text the later report wins.
    std::map<std::string, Shown> found;
    // The multiline option lets the anchors match at each line instead of only at the ends of the
    // whole output. The last anchor also matches where the text stops, so a half-received line
    // could pass with a number cut short; callers wait for "probe: done windows" first.
    static const QRegularExpression line(
        QStringLiteral(
            R"(^probe: top-level ([^|\n]+)\|(-?\d+) (-?\d+) (\d+) (\d+)\|(\d+) (\d+)\|(-?\d+) (-?\d+) (\d+) (\d+)$)"),
        QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromStdString(out));
    while (matches.hasNext()) {
        const auto m = matches.next();
        const auto n = [&](int i) { return m.captured(i).toInt(); };
        // Group 1 is the title, 2 to 5 the frame, 6 and 7 the minimum size, 8 to 11 the available
        // area; a change to the pattern must keep these numbers.
        found[m.captured(1).toStdString()] = {QRect(n(2), n(3), n(4), n(5)), QSize(n(6), n(7)),
                                              QRect(n(8), n(9), n(10), n(11))};
    }
    return found;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AppHiDPITest, EveryWindowOpensInsideTheScreenAtTwiceTheScale) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The callback sees all output so far at each call, so the step remembers what has been asked
    // already. It moves on before a command is returned; otherwise the next piece of output would
    // send the same command again.
    enum class Step {
        waitForPaint,
        waitForInfoWindows,
        waitForRun,
        waitForBenchmarkWindow,
        done
    } step = Step::waitForPaint;
    std::map<std::string, Shown> windows;
    std::string positions;
    const auto result = runProcessWithInput(
        {TALLYFORGE_APP_PATH, "--test-probe", "--test-target-seconds=3"},
        {"QT_QPA_PLATFORM=xcb", "QT_SCALE_FACTOR=2",
         "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
         "XDG_DATA_HOME=" + home.filePath("data").toStdString(),
         "XDG_RUNTIME_DIR=" + home.filePath("runtime").toStdString(), "TALLYFORGE_HISTORY="},
        [&](const std::string& out, const std::string&) -> ProcessStep {
            switch (step) {
                case Step::waitForPaint:
                    // Every control looked at below has its whole line (the output comes in pieces).
                    for (const char* control :
                         {"headerRun", "sidebarSelected", "sidebarAll", "sidebarStop"}) {
                        // The newline in the pattern proves the line is complete. Without it "120
                        // 4" would match while the 5 of "120 45" was still on its way.
                        const QRegularExpression line(
                            QStringLiteral(R"(probe: widget %1 -?\d+ -?\d+\n)").arg(control));
                        if (!line.match(QString::fromStdString(out)).hasMatch()) return {};
                    }
                    // Kept from before the other windows open, so the controls are judged where
                    // they stood at the start.
                    positions = out;
                    step = Step::waitForInfoWindows;
                    // "windows" comes last so that its answer includes the three windows just
                    // opened.
                    return {0,
                            "trigger History\ntrigger Tallyforge Help\ntrigger About Tallyforge\nwindows\n"};
                case Step::waitForInfoWindows:
                    if (!has(out, "probe: done windows")) return {};
                    windows = windowsIn(out);
                    step = Step::waitForRun;
                    return {0, "click row.cineTile\nclick sidebarSelected\n"};
                case Step::waitForRun:
                    if (!has(out, "probe: row cineTile running")) return {};
                    step = Step::waitForBenchmarkWindow;
                    return {0, "windows\n"};
                case Step::waitForBenchmarkWindow: {
                    // The first answer is still in the output, so the first and last "done" line
                    // are the same until the second answer is complete. Reading from the first one
                    // onwards leaves only the second report.
                    if (out.rfind("probe: done windows") == out.find("probe: done windows")) return {};
                    const auto later = windowsIn(out.substr(out.find("probe: done windows")));
                    // The second report adds the benchmark window and refreshes those it names; a
                    // window it lacks keeps its first entry.
                    for (const auto& [title, shown] : later) windows[title] = shown;
                    step = Step::done;
                    return {SIGTERM, {}};
                }
                case Step::done:
                    return {};
            }
            return {};
        },
        std::chrono::seconds(90));
    // Reaching the last step is the proof that every answer came; after a timeout the step stays
    // behind and the output shows where.
    ASSERT_EQ(step, Step::done) << result.out << result.err;

    for (const char* title : {"Tallyforge", "Tallyforge History", "Tallyforge Help", "About Tallyforge",
                              "Tallyforge - CPU Tile Render"}) {
        ASSERT_TRUE(windows.count(title)) << title << " was not shown\n" << result.out;
        const Shown& w = windows.at(title);
        // If the scale factor were ignored, the windows would have twice the room and the checks
        // below would pass without proving anything.
        ASSERT_EQ(w.available.size(), QSize(960, 600)) << "not at twice the scale";
        EXPECT_TRUE(w.available.contains(w.frame)) << title << " at " << w.frame.x() << "," << w.frame.y()
                                                   << " " << w.frame.width() << "x" << w.frame.height();
        // The minimum may equal the available size but not exceed it, or the window could never be
        // made to fit.
        EXPECT_LE(w.minimum.width(), w.available.width()) << title;
        EXPECT_LE(w.minimum.height(), w.available.height()) << title;
    }
    // Run and Selected are on the screen, not beyond its edge.
    const QRect area = windows.at("Tallyforge").available;
    for (const char* control : {"headerRun", "sidebarSelected", "sidebarAll", "sidebarStop"}) {
        const QRegularExpression at(QStringLiteral(R"(probe: widget %1 (-?\d+) (-?\d+))").arg(control));
        const auto m = at.match(QString::fromStdString(positions));
        ASSERT_TRUE(m.hasMatch()) << control;
        EXPECT_TRUE(area.contains(QPoint(m.captured(1).toInt(), m.captured(2).toInt()))) << control;
    }
}

}  // namespace
}  // namespace tallyforge
