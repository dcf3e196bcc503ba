// The real app runs a stability test as a person starts one: the benchmark chosen in the
// sidebar, "Stability Test..." from the menu, a number of loops in the dialog, Start. The window
// shows each loop's pass and the verdict, and the test is kept as one run of mode "stability".
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/subprocess.h"
#include "history/run_history.h"

namespace tallyforge {
namespace {

using tallyforge::testing::ProcessStep;
using tallyforge::testing::runProcessWithInput;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The watch is a small state machine: each step waits for output that proves the previous command
// took effect, then sends the next commands and moves on. After the app has quit, the test opens
// the history file itself and compares the stored run with what was shown.
TEST(AppStabilityTest, FiveLoopsFromTheMenuAreShownJudgedAndKept) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Declared outside the watch, so the value left at the end tells how far the script got.
    enum class Step { waitForPaint, waitForDialog, waitForEnd, quitting } step = Step::waitForPaint;
    const auto result = runProcessWithInput(
        {TALLYFORGE_APP_PATH, "--test-probe", "--test-target-seconds=0.2"},
        {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
         "XDG_DATA_HOME=" + home.filePath("data").toStdString(),
         "TALLYFORGE_HISTORY=", "TMPDIR=" + home.path().toStdString(), "XDG_RUNTIME_DIR="},
        [&](const std::string& out, const std::string&) -> ProcessStep {
            switch (step) {
                case Step::waitForPaint:
                    if (!has(out, "probe: widget sidebarSelected")) return {};
                    step = Step::waitForDialog;
                    // The row is clicked before the menu entry is triggered, because the test has
                    // to take up the chosen benchmark; the stored document must name cpuInteger
                    // further down.
                    return {0, "click row.cpuInteger\ntrigger Stability Test...\n"};
                case Step::waitForDialog:
                    if (!has(out, "probe: done trigger Stability Test...")) return {};
                    step = Step::waitForEnd;
                    // No count is entered: the five loops expected below are the number the dialog
                    // starts with.
                    return {0, "click stabilityByLoops\nclick stabilityStart\n"};
                case Step::waitForEnd:
                    // Quitting waits for the message about the saved run, because an earlier quit
                    // could end the app with nothing to read back.
                    if (!has(out, "Saved in the history as run")) return {};
                    step = Step::quitting;
                    return {0, "trigger Quit Tallyforge\n"};
                case Step::quitting:
                    return {};
            }
            return {};
        },
        std::chrono::seconds(120));

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Reaching the last step means the run was reported as saved; without that the history checks
    // below would have nothing to look at.
    ASSERT_EQ(step, Step::quitting) << result.out;
    EXPECT_TRUE(has(result.out, "probe: done click stabilityStart")) << result.out;
    EXPECT_TRUE(has(result.out, "Running CPU Single-Core (Stability Test)")) << result.out;
    for (int loop = 1; loop <= 5; ++loop)
        EXPECT_TRUE(has(result.out, "Stability Test: loop " + std::to_string(loop))) << loop << "\n"
                                                                                     << result.out;
    EXPECT_FALSE(has(result.out, "Stability Test: loop 6")) << "the dialog's five loops ran on";

    const std::string file = home.filePath("data/tallyforge/history.sqlite3").toStdString();
    history::Options existing;
    // The test must read what the app wrote, so it asks for an existing history and not for a new,
    // empty one.
    existing.create = false;
    auto kept = history::RunHistory::open(history::locationFromText(file, file), existing);
    ASSERT_TRUE(kept) << kept.error().message;
    auto runs = kept->runs({});
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u) << result.out;
    EXPECT_EQ(runs->front().run.mode, "stability");
    EXPECT_EQ(runs->front().run.title, "Stability Test");
    // The total stays 1 although the benchmark ran five loops: loops are not counted as further
    // benchmarks.
    EXPECT_EQ(runs->front().run.total, 1);
    auto document = kept->document(runs->front().run.runID);
    // Two checks in one: the lookup succeeded, and it found a document for this run ID. The double
    // dereference below needs both.
    ASSERT_TRUE(document && *document);
    const auto json = nlohmann::json::parse(**document);
    EXPECT_EQ(json["stability"]["loops"], 5);
    EXPECT_EQ(json["stability"]["plan"]["loops"], 5);
    ASSERT_EQ(json["stability"]["benchmarks"].size(), 1u);
    EXPECT_EQ(json["stability"]["benchmarks"][0]["id"], "cpuInteger");
    EXPECT_EQ(json["stability"]["benchmarks"][0]["loops"].size(), 5u);
    // A real workload checked every unit of every loop: no computation error on a sound machine.
    EXPECT_NE(json["stability"]["verdict"], "Unstable: computation error") << json["stability"].dump(2);
}

}  // namespace
}  // namespace tallyforge
