#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "probes/power_meters.h"
#include "processor_affinity.h"
#include "scratch_name.h"
#include "subprocess.h"

namespace tallyforge::testing {
namespace {

const std::string cli = TALLYFORGE_CLI_PATH;

// A private temporary directory for the child, so scratch files it leaves behind are visible.
class CLITest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratchPath("tallyforge-cli-test-");
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    // Lists the top level only and in no fixed order, so callers compare against nothing, a single
    // name, or a prefix.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string tmpdir() const { return "TMPDIR=" + scratch.string(); }

    std::filesystem::path scratch;
};

// The child runs on one processor: a single-core run is no slower for it, and the machine rows
// then say how many of the machine's processors the run could use.
TEST_F(CLITest, RunsARealBenchmarkAndWritesItsJSON) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const auto result = [&] {
        const OneProcessorAffinity restricted;
        EXPECT_TRUE(restricted.applied());
        return runProcess({cli, "run", "cpuInteger", "--json", "-"}, {tmpdir()});
    }();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);  // stdout holds the JSON alone
    ASSERT_EQ(report["results"].size(), 1u);
    const auto& row = report["results"][0];
    EXPECT_EQ(row["id"], "cpuInteger");
    EXPECT_EQ(row["title"], "CPU Single-Core");
    EXPECT_EQ(row["state"], "done");
    EXPECT_EQ(row["outcome"]["status"], "ok");
    EXPECT_GT(row["outcome"]["score"].get<double>(), 0);
    EXPECT_EQ(row["outcome"]["primary"]["unit"], "units/s");
    // The timed span ends with the last unit that ended inside the 15 s; a unit is milliseconds.
    EXPECT_LT(row["outcome"]["duration"].get<double>(), 15.0);
    EXPECT_GT(row["outcome"]["duration"].get<double>(), 14.5);
    EXPECT_EQ(report["summary"]["title"], "Selected Test Summary");
    EXPECT_EQ(report["summary"]["completed"], 1);
    EXPECT_NEAR(report["totalScore"].get<double>(), row["outcome"]["score"].get<double>() / 13, 1e-6);
    std::vector<std::string> machine;
    for (const auto& entry : report["machine"]) {
        machine.push_back(entry["label"].get<std::string>() + "=" + entry["value"].get<std::string>());
    }
    const std::string cores = "Cores=" + std::to_string(online) + " logical cores";
    const auto at = std::find(machine.begin(), machine.end(), cores);
    ASSERT_NE(at, machine.end()) << ::testing::PrintToString(machine);
    if (online > 1) {
        ASSERT_NE(at + 1, machine.end());
        EXPECT_EQ(*(at + 1), "Usable cores=1 of " + std::to_string(online));
    }
    // The conditions beside the outcome: the pass, what the machine was doing, the notes.
    ASSERT_EQ(row["passes"].size(), 1u);
    EXPECT_EQ(row["passes"][0]["score"], row["outcome"]["score"]);
    EXPECT_EQ(row["passes"][0]["primaryValue"], row["outcome"]["primary"]["value"]);
    EXPECT_TRUE(row["conditions"].is_object());
    EXPECT_TRUE(row["conditions"]["otherLoadPercent"].is_number()) << row["conditions"].dump();
    EXPECT_TRUE(row["notes"].is_array());
    EXPECT_EQ(report["conditions"]["storage"]["directory"], std::filesystem::canonical(scratch).string());
    EXPECT_TRUE(report["conditions"]["end"].is_object());
    // Power as this machine has it: without sources (a virtual machine) every figure is absent
    // and the run says "Unavailable" once under its table.
    if (findPowerMeters("/").empty()) {
        EXPECT_EQ(row["power"], "Unavailable");
        EXPECT_TRUE(row["perWatt"].is_null());
        EXPECT_FALSE(row["passes"][0].contains("energy"));
        EXPECT_FALSE(row["timeline"].contains("watts"));
        EXPECT_TRUE(report["energy"].is_null());
        EXPECT_NE(result.err.find("\nPower: Unavailable\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Points/W"), std::string::npos) << result.err;
    } else {
        EXPECT_TRUE(row["power"].is_string());
    }

    // The log went to stderr, stamped, in order.
    const std::regex line(R"(\[\d\d:\d\d:\d\d\] )");
    EXPECT_NE(result.err.find("Tallyforge ready\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex(R"(\[\d\d:\d\d:\d\d\] Running CPU Single-Core \(Standard Mode\)\n)"
                               R"(\[\d\d:\d\d:\d\d\] CPU Single-Core: [0-9.]+ pts, [0-9.]+ units/s\n)"
                               R"(\[\d\d:\d\d:\d\d\] Summary: 1/1 complete, total [0-9.]+ pts\n)"
                               R"(\[\d\d:\d\d:\d\d\] Ready\n)")))
        << result.err;
    EXPECT_TRUE(leftovers().empty());
}

// GPU Visual Tour measured by the runner: off screen without a display, else in its window.
void expectVisualTour(const ProcessResult& result, bool offscreen) {
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    const auto& row = report["results"][0];
    EXPECT_EQ(row["id"], "metalVisual");
    EXPECT_EQ(row["offscreen"], offscreen);
    ASSERT_EQ(row["outcome"]["status"], "ok") << row["outcome"]["detail"];
    EXPECT_GE(row["outcome"]["duration"].get<double>(), 20.0);
    // Frames drawn off screen are not called visible.
    const std::string frames = offscreen ? "off-screen" : "visible";
    EXPECT_TRUE(std::regex_match(row["outcome"]["detail"].get<std::string>(),
                                 std::regex(R"(Vulkan fly-through with [1-9]\d* )" + frames +
                                            R"( frames and 6x workload per frame\.)")))
        << row["outcome"]["detail"];
    EXPECT_EQ(result.err.find("GPU Visual Tour (off screen)") != std::string::npos, offscreen);
}

// Also outside a desktop session (no runtime directory): a run that succeeded says nothing that
// reads as an error.
TEST_F(CLITest, TheVisualTourRendersOffScreenWithoutADisplay) {
    // Both display variables are emptied, since a desktop may offer X11, Wayland or both, and one
    // left set could still open a window.
    const auto result = runProcess({cli, "run", "metalVisual", "--json", "-"},
                                   {tmpdir(), "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="});
    expectVisualTour(result, true);
    EXPECT_EQ(result.err.find("error"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("XDG_RUNTIME_DIR"), std::string::npos) << result.err;
}

// The window and the result cards share the process's one Qt application.
TEST_F(CLITest, TheVisualTourIsMeasuredInItsWindowWhereThereIsADisplay) {
#if !TALLYFORGE_CLI_HAS_WINDOWS
    // The skip returns from the test at run time; the code after it is still compiled in a build
    // without windows.
    GTEST_SKIP() << "the runner was built without windows";
#endif
    const char* display = std::getenv("DISPLAY");
    // An unset variable and an empty one both mean no display. The null check has to come first,
    // because the second test reads the string.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    const auto cards = scratch / "cards";
    expectVisualTour(
        runProcess({cli, "run", "metalVisual", "--json", "-", "--cards", cards.string()}, {tmpdir()}), false);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cards))
        names.push_back(entry.path().filename());
    // In byte order a capital P sorts before a small l, so GPU-Visual-Tour comes ahead of Global.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0].rfind("Tallyforge-GPU-Visual-Tour-Result-", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("Tallyforge-Global-Result-", 0), 0u) << names[1];
}

TEST_F(CLITest, InterruptStopsTheRunAndExits130) {
    // The report goes to a file, which leaves the log on stdout, where the callback below looks
    // for the start line.
    const auto json = scratch / "report.json";
    const auto result =
        runProcess({cli, "run", "all", "--json", json.string()}, {tmpdir()},
                   [](const std::string& out, const std::string&) {
                       // The answer is the signal to send, or 0 to let the child go on. Waiting
                       // for the start line makes sure the interrupt lands during the run and not
                       // while the program is still starting.
                       return out.find("Running full suite") != std::string::npos ? SIGINT : 0;
                   });
    // 130 is the shell's convention for a process ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    const auto stopped = result.out.find("] Run stopped\n");
    ASSERT_NE(stopped, std::string::npos) << result.out;
    // The search starts at the stop line, so a Ready line logged earlier would not count.
    EXPECT_NE(result.out.find("] Ready\n", stopped), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Summary:"), std::string::npos);
    // The report of a stopped run is still written, whole, and nothing else is left behind.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"report.json"});
    std::ifstream in(json);
    const auto report = nlohmann::json::parse(in);
    EXPECT_TRUE(report["summary"].is_null());
    // Benchmarks the run never reached still have their rows, so the count is that of the full
    // suite.
    EXPECT_EQ(report["results"].size(), 13u);
}

TEST_F(CLITest, InterruptDuringAStorageTestRemovesItsScratchDirectory) {
    // Set inside the callback and kept once true, so the test can tell afterwards whether the
    // interrupt was sent with the scratch directory present.
    bool scratchSeen = false;
    const auto result = runProcess({cli, "run", "ssdSequential"}, {tmpdir()},
                                   [&](const std::string& out, const std::string&) {
                                       if (out.find("Running SSD Sequential") == std::string::npos) return 0;
                                       // Stop only once the test is writing inside its scratch directory.
                                       for (const auto& name : leftovers()) {
                                           // The child's directory is recognised by its prefix
                                           // alone, as the rest of the name is not known here.
                                           if (name.rfind("Tallyforge-", 0) == 0) scratchSeen = true;
                                       }
                                       return scratchSeen ? SIGINT : 0;
                                   });
    // Without this check, a run that never made its directory would pass the final test for an
    // empty one without proving any cleanup.
    ASSERT_TRUE(scratchSeen) << result.out;
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.out.find("] Run stopped\n"), std::string::npos) << result.out;
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(CLITest, UsageErrorsExitTwoAndNameTheValidIDs) {
    const auto result = runProcess({cli, "run", "cpuIntegr"}, {tmpdir()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("unknown benchmark id 'cpuIntegr'; valid ids are: cpuInteger,"),
              std::string::npos);
    EXPECT_TRUE(result.out.empty());

    // The output path is tried before the benchmark starts, so a long run cannot end with nowhere
    // to put its report.
    const auto unwritable =
        runProcess({cli, "run", "cpuInteger", "--json", "/nonexistent-dir/r.json"}, {tmpdir()});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("cannot write /nonexistent-dir/r.json: No such file or directory"),
              std::string::npos)
        << unwritable.err;
    EXPECT_EQ(unwritable.out.find("Running"), std::string::npos);  // refused before running anything

    // An existing directory fails for another reason than a missing one, and must be refused just
    // as early. The scratch directory is included because the test can write inside it, so lack of
    // permission cannot be the cause.
    for (const std::string& directory : {std::string("/"), scratch.string()}) {
        const auto refused = runProcess({cli, "run", "cpuInteger", "--json", directory}, {tmpdir()});
        EXPECT_EQ(refused.exitCode, 2) << directory;
        EXPECT_NE(refused.err.find("cannot write " + directory + ": Is a directory"), std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out.find("Running"), std::string::npos) << directory;
    }
    // None of the refused runs may leave a trial file behind, not even where the target was the
    // scratch directory itself.
    EXPECT_TRUE(leftovers().empty());

    // Zero lies just below the accepted range; the message quotes the value as typed.
    const auto badRepeat = runProcess({cli, "run", "--repeat", "0", "cpuInteger"}, {tmpdir()});
    EXPECT_EQ(badRepeat.exitCode, 2);
    EXPECT_NE(badRepeat.err.find("--repeat needs a whole number of runs from 1 to 1000, not '0'"),
              std::string::npos)
        << badRepeat.err;
}

// A soak of three runs: after every run the process holds what it held after the first.
TEST_F(CLITest, RepeatRunsTheSelectionAgainWithTheSameDescriptorsAndThreads) {
    const auto json = scratch / "report.json";
    // OpenCL Compute without a driver ends at once as skipped: a second benchmark that costs nothing.
    const auto result =
        runProcess({cli, "run", "--repeat", "3", "memoryStream", "openCLCompute", "--json", json.string()},
                   {tmpdir(), "OCL_ICD_VENDORS=" + (scratch / "no-drivers").string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Group 1 is the run number, 2 the descriptors, 3 the threads. Group 4 is the optional driver
    // part, with the Vulkan and OpenCL counts in 5 and 6. The skipped benchmark does not count as
    // complete, hence 1/2.
    const std::regex runLine(
        R"(Run (\d)/3: 1/2 complete, run score [0-9.]+ pts in [0-9.]+ s; fds (\d+), )"
        R"(threads (\d+)(, Vulkan objects (\d+), OpenCL objects (\d+))?, RSS [0-9.]+ MB \(anonymous [0-9.]+ MB\)\n)");
    // The matches hold iterators into result.out, so that string must stay alive and unchanged
    // while they are used.
    std::vector<std::smatch> runs;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), runLine);
         it != std::sregex_iterator(); ++it) {
        runs.push_back(*it);
    }
    ASSERT_EQ(runs.size(), 3u) << result.out;
    // The first run is the baseline because the right numbers depend on the machine and its
    // drivers; what matters is that later runs do not add to them.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i][1], std::to_string(i + 1));
        EXPECT_EQ(runs[i][2], runs[0][2]) << "descriptors after run " << i + 1;
        EXPECT_EQ(runs[i][3], runs[0][3]) << "threads after run " << i + 1;
        // Driver objects have an absolute expectation, unlike descriptors and threads: once a run
        // is over none may remain.
        if (runs[i][4].matched) {
            EXPECT_EQ(runs[i][5], "0");
            EXPECT_EQ(runs[i][6], "0");
        }
    }
    // The table counts completed runs out of all runs: 3/3 with figures for the benchmark that
    // worked, 0/3 with dashes for the one skipped each time.
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex(R"(Memory Stream +3/3 +[0-9.]+ pts +[0-9.]+ +[0-9.]+ +[0-9.]+%)")))
        << result.out;
    EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(OpenCL Compute +0/3 +- +- +- +-)")))
        << result.out;
    EXPECT_NE(result.out.find("Process after every run: fds "), std::string::npos) << result.out;
    // The JSON holds the last run, and the storage of none of them is left behind.
    std::ifstream in(json);
    const auto report = nlohmann::json::parse(in);
    EXPECT_EQ(report["results"][0]["outcome"]["status"], "ok");
    // Three runs share one report path, so a single file remains.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"report.json"});
}

TEST_F(CLITest, ListNamesEveryBenchmark) {
    const auto result = runProcess({cli, "list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("cpuInteger      CPU Single-Core   CPU     15 s\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("memoryStream    Memory Stream     System  12 s\n"), std::string::npos);
    // One line per benchmark and nothing else: 13 newlines for the 13 benchmarks leave no room for
    // a heading or a closing line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 13);
}

}  // namespace
}  // namespace tallyforge::testing
