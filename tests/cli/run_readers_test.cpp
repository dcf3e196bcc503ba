// The run JSON has one reader: what `history import` keeps, what `history show` prints and what
// `compare` takes from the same odd-but-valid file agree.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "history/run_entry.h"
#include "run/accuracy.h"
#include "run/run_document.h"
#include "scratch_name.h"
#include "subprocess.h"

namespace tallyforge::testing {
namespace {

using json = nlohmann::json;

// Members in another order, members this program does not know, counts written as 2.0, a failed
// pass among the ok ones, a pass with a member of its own, a note that is not a text, a null
// secondary line, and a machine row under its old label.
constexpr const char* kOddRun = R"({
  "machine": [{"value": "Sample CPU", "label": "CPU"}, {"label": "Metal GPU", "value": "llvmpipe"}],
  "extra": {"nested": [1, 2, 3]},
  "totalScore": 150.5,
  "summary": {"duration": 40, "score": 150.5, "total": 2.0, "failed": 0, "skipped": 1.0,
              "completed": 1, "title": "Selected Test Accuracy Summary", "peakCPU": null,
              "finishedAt": "2027-01-01T10:00:40Z", "unknown": true},
  "results": [
    {"outcome": {"detail": "", "duration": 3.5, "secondary": null, "score": 100,
                 "primary": {"unit": "units/s", "value": "1", "label": "Rate"}, "status": "ok"},
     "passes": [{"status": "ok", "score": 98}, {"status": "failed", "score": 0},
                {"score": 102, "status": "ok"}, {"status": "ok", "score": 100, "cachedNote": "x"}],
     "notes": ["the machine was busy", 7],
     "state": "done", "title": "CPU Single-Core", "id": "cpuInteger", "later": [null]},
    {"id": "memoryStream", "title": "Memory Stream", "state": "skipped",
     "outcome": {"status": "skipped", "score": 0, "primary": {"label": "", "value": "", "unit": ""},
                 "secondary": null, "duration": 0, "detail": "no memory"}}
  ],
  "run": {"version": "1.0", "mode": "accuracy", "machine": {"cpuModel": "Sample CPU",
          "hostname": "odd-host", "id": "0123456789abcdef"},
          "endedAt": "2027-01-01T10:00:40Z", "startedAt": "2027-01-01T10:00:00.250Z", "id": "odd-run"}
})";

class RunReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = scratchPath("tallyforge-run-readers-");
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "tmp");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    ProcessResult runner(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), TALLYFORGE_CLI_PATH);
        return runProcess(arguments, {"TALLYFORGE_HISTORY=" + (directory / "history.sqlite3").string(),
                                      "TMPDIR=" + (directory / "tmp").string()});
    }

    std::filesystem::path directory;
};

// " 2.0%", as the outcome table prints a spread.
std::string spreadText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, " %.1f%%", value);
    return text;
}

TEST_F(RunReadersTest, HistoryShowAndCompareReadOneFileAlike) {
    const auto file = directory / "odd.json";
    std::ofstream(file) << kOddRun;

    // compare's reading.
    const auto compared = parseRunDocument(kOddRun);
    ASSERT_TRUE(compared) << compared.error();
    ASSERT_EQ(compared->results.size(), 2u);
    const auto& cpu = compared->results[0];
    EXPECT_EQ(cpu.status, OutcomeStatus::ok);
    EXPECT_DOUBLE_EQ(cpu.score, 100);
    EXPECT_EQ(cpu.passScores, (std::vector<double>{98, 102, 100}));
    EXPECT_EQ(compared->results[1].status, OutcomeStatus::skipped);
    ASSERT_EQ(compared->machine.size(), 2u);
    EXPECT_EQ(compared->machine[1].value, "llvmpipe");

    // The history's.
    const auto imported = runner({"history", "import", file.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("added as run 1"), std::string::npos) << imported.out;
    const auto listed = runner({"history", "--machine", "all", "--benchmark", "cpuInteger", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto runs = json::parse(listed.out);
    ASSERT_EQ(runs.size(), 1u) << listed.out;
    EXPECT_EQ(runs[0]["hostname"], "odd-host");
    EXPECT_EQ(runs[0]["completed"], 1);
    EXPECT_EQ(runs[0]["skipped"], 1);
    EXPECT_EQ(runs[0]["total"], 2);
    EXPECT_EQ(runs[0]["startedAt"], "2027-01-01T10:00:00.250Z");
    EXPECT_EQ(runs[0]["benchmark"]["status"], "ok");
    EXPECT_EQ(runs[0]["benchmark"]["score"], cpu.score);
    EXPECT_EQ(runs[0]["benchmark"]["passes"].get<std::vector<double>>(), cpu.passScores);
    const auto skipped =
        json::parse(runner({"history", "--machine", "all", "--benchmark", "memoryStream", "--json"}).out);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["benchmark"]["status"], "skipped");

    // history show's: the same spread of the same passes, the note that is a text, the rows.
    const auto spread = passSpreadPercent(cpu.passScores, cpu.score);
    ASSERT_TRUE(spread);
    const auto shown = runner({"history", "show", "1"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("on odd-host (0123456789abcdef), 2027-01-01 10:00:00Z to 2027-01-01 10:00:40Z, "
                             "accuracy mode, Tallyforge 1.0\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find(spreadText(*spread)), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("CPU Single-Core: the machine was busy\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("CPU Single-Core: 7"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Summary: 1/2 complete"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("  CPU: Sample CPU\n  Metal GPU: llvmpipe\n"), std::string::npos) << shown.out;
}

// The history keeps what a comparison refuses (a pass without a score, an outcome without one):
// the reading is lenient, the comparison's rules a check of their own.
TEST(RunReaders, TheHistoryKeepsWhatACompareRefuses) {
    struct Case {
        const char* what;
        json::json_pointer where;
        json value;
        const char* compareRefusal;  // none: compare takes it too
    };
    const Case cases[] = {
        {"as written", json::json_pointer("/extra"), json::object(), nullptr},
        {"a pass without a score", json::json_pointer("/results/0/passes/1/score"), nullptr,
         "results[0].passes[1].score is not a finite score"},
        {"a pass whose status is a number", json::json_pointer("/results/0/passes/0/status"), 3, nullptr},
        {"an outcome without a score", json::json_pointer("/results/1/outcome/score"), "none",
         "results[1].outcome.score is not a finite score"},
        {"an unknown outcome status", json::json_pointer("/results/1/outcome/status"), "later",
         "results[1].outcome has an unknown status"},
        {"passes that are not a list", json::json_pointer("/results/0/passes"), "many",
         "results[0].passes is not a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json document = json::parse(kOddRun);
        document[c.where] = c.value;
        const std::string text = document.dump();
        EXPECT_TRUE(history::runEntry(text, "import")) << "the history refuses it";
        const auto compared = parseRunDocument(text);
        if (c.compareRefusal) {
            ASSERT_FALSE(compared);
            EXPECT_NE(compared.error().find(c.compareRefusal), std::string::npos) << compared.error();
        } else {
            EXPECT_TRUE(compared) << compared.error();
        }
    }
    // A pass whose status is not "ok" is not an ok pass for compare.
    json document = json::parse(kOddRun);
    document["results"][0]["passes"][0]["status"] = 3;
    const auto compared = parseRunDocument(document.dump());
    ASSERT_TRUE(compared);
    EXPECT_EQ(compared->results[0].passScores, (std::vector<double>{102, 100}));
}

}  // namespace
}  // namespace tallyforge::testing
