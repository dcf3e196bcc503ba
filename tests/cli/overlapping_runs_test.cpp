// Two real runner processes at once: each run's JSON notes the other Tallyforge run it overlapped,
// and neither leaves its registration behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/subprocess.h"

namespace tallyforge {
namespace {

using tallyforge::testing::runProcess;

// Parsing with exceptions off turns bad output into a discarded value, so the caller's check fails
// with "(no JSON)" in its message instead of throwing. Only the first result is read, which is
// enough because each run names a single benchmark.
std::string notesOf(const std::string& json) {
    const auto report = nlohmann::json::parse(json, nullptr, false);
    if (report.is_discarded() || !report.contains("results") || report["results"].empty()) return "(no JSON)";
    std::string text;
    for (const auto& note : report["results"][0]["notes"]) text += note.get<std::string>() + "\n";
    return text;
}

TEST(OverlappingRunsTest, EachOfTwoRunnersAtOnceNotesTheOther) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallyforge-overlap-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so the pattern must be a
    // mutable string and is read only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path scratch = pattern;
    // No session runtime folder: the runners share one in their temporary directory.
    const std::vector<std::string> environment = {"TMPDIR=" + scratch.string(), "XDG_RUNTIME_DIR="};
    const std::vector<std::string> run = {TALLYFORGE_CLI_PATH, "run", "memoryStream", "--json", "-",
                                          "--no-history"};
    testing::ProcessResult later;
    bool started = false;
    // The second starts once the first has registered its run, whatever its log says.
    const std::filesystem::path shared = scratch / ("tallyforge-" + std::to_string(::geteuid()));
    // Until the shared folder exists, the error_code overload yields an empty range instead of
    // throwing, so the answer is simply false.
    const auto registered = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(shared, error))
            if (entry.path().extension() == ".run") return true;
        return false;
    };
    // The second runner is run to its end inside the callback, before the outer runProcess has
    // returned. The flag is set first, so later callbacks do not start a third.
    const auto earlier = runProcess(run, environment, [&](const std::string&, const std::string&) {
        if (!started && registered()) {
            started = true;
            later = runProcess(run, environment, {}, std::chrono::seconds(120));
        }
        return 0;
    });
    // Without this check, a second runner that never started would leave a default result to be
    // judged below.
    ASSERT_TRUE(started) << earlier.err;
    ASSERT_EQ(earlier.exitCode, 0) << earlier.err;
    ASSERT_EQ(later.exitCode, 0) << later.err;
    const std::string earlierNotes = notesOf(earlier.out);
    const std::string laterNotes = notesOf(later.out);
    EXPECT_NE(earlierNotes.find("another Tallyforge run went on at the same time (the runner, process "),
              std::string::npos)
        << earlierNotes;
    EXPECT_NE(laterNotes.find("another Tallyforge run went on at the same time (the runner, process "),
              std::string::npos)
        << laterNotes;
    // Equal notes would mean that both runs gave the same process number, so one of them had named
    // itself.
    EXPECT_NE(laterNotes, earlierNotes) << "each names the other process, not itself";
    std::error_code error;
    // The shared folder itself must be gone too, not just the .run files in it. If the folder
    // cannot be read, is_empty returns false and the check fails as well.
    EXPECT_TRUE(std::filesystem::is_empty(scratch, error)) << "a registration was left behind";
    std::filesystem::remove_all(scratch, error);
}

}  // namespace
}  // namespace tallyforge
