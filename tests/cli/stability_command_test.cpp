#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "scratch_name.h"
#include "subprocess.h"

namespace tallyforge::testing {
namespace {

const std::string cli = TALLYFORGE_CLI_PATH;

class StabilityCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratchPath("tallyforge-stability-test-");
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    nlohmann::json readJSON(const std::filesystem::path& path) const {
        std::ifstream in(path);
        return nlohmann::json::parse(in);
    }
    std::vector<std::string> environment() const {
        return {"TMPDIR=" + scratch.string(), "OCL_ICD_VENDORS=" + (scratch / "no-drivers").string()};
    }

    std::filesystem::path scratch;
};

// OpenCL Compute without a driver is skipped at once: loops that cost nothing. The benchmark is not
// judged, and a test that judged nothing held nothing, so its verdict is unstable and the status
// 1; the test is still kept whole, as one run of mode "stability".
TEST_F(StabilityCommandTest, LoopsArePrintedJudgedWrittenAndKept) {
    const auto json = scratch / "stability.json";
    const auto history = scratch / "history.sqlite3";
    const auto result = runProcess({cli, "stability", "--loops", "3", "openCLCompute", "--json",
                                    json.string(), "--history", history.string()},
                                   environment());
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    for (int loop = 1; loop <= 3; ++loop) {
        EXPECT_NE(result.out.find("Loop " + std::to_string(loop) + ", OpenCL Compute: failed: "),
                  std::string::npos)
            << result.out;
    }
    EXPECT_EQ(result.out.find("Loop 4"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("OpenCL Compute: skipped\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Stability Test: Unstable: the score varies after 3 loops\n"),
              std::string::npos)
        << result.out;

    const auto report = readJSON(json);
    EXPECT_EQ(report["run"]["mode"], "stability");
    EXPECT_EQ(report["summary"]["title"], "Stability Test");
    const auto& stability = report["stability"];
    EXPECT_EQ(stability["plan"]["loops"], 3);
    EXPECT_EQ(stability["loops"], 3);
    EXPECT_EQ(stability["verdict"], "Unstable: the score varies");
    ASSERT_EQ(stability["benchmarks"].size(), 1u);
    EXPECT_EQ(stability["benchmarks"][0]["verdict"], "skipped");
    EXPECT_EQ(stability["benchmarks"][0]["loops"].size(), 3u);
    EXPECT_EQ(stability["benchmarks"][0]["loops"][2]["status"], "skipped");
    EXPECT_EQ(report["results"][0]["passes"].size(), 3u);  // one per loop, for compare

    const auto shown =
        runProcess({cli, "history", "show", "--json", "--history", history.string(), "last"}, environment());
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto kept = nlohmann::json::parse(shown.out);
    EXPECT_EQ(kept["run"]["mode"], "stability");
    EXPECT_EQ(kept["stability"], report["stability"]);  // kept whole
}

// A real stability test of two minutes (label "soak": the Release stage only, not under the
// sanitizers). On a quiet machine it says "Stable"; on a loaded one it may not, and then it says
// why: a worst loop under 97 % of the best, or a drift. A wrong result is never acceptable.
TEST_F(StabilityCommandTest, TwoMinutesOfMemoryStreamAndCPUSingleCore) {
    if (std::getenv("TALLYFORGE_STABILITY_SOAK") == nullptr)
        GTEST_SKIP() << "runs as the ctest test tf_cli_tests.StabilityTwoMinutes";
    const auto json = scratch / "stability.json";
    const auto result = runProcess({cli, "stability", "--minutes", "2", "--no-history", "--json",
                                    json.string(), "memoryStream", "cpuInteger"},
                                   environment(), {}, std::chrono::seconds(420));
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.out << result.err;
    EXPECT_EQ(result.out.find("computation error"), std::string::npos) << result.out;
    const auto report = readJSON(json);
    const auto& stability = report["stability"];
    EXPECT_EQ(stability["plan"]["minutes"], 2.0);
    EXPECT_GE(stability["loops"].get<int>(), 2);  // a loop of both takes under a minute
    const std::string verdict = stability["verdict"];
    const std::string finalLine = "Stability Test: " + verdict + " after ";
    EXPECT_NE(result.out.find(finalLine), std::string::npos) << result.out;
    for (const auto& benchmark : stability["benchmarks"]) {
        const std::string word = benchmark["verdict"];
        const double percent = benchmark["stabilityPercent"];
        for (const auto& loop : benchmark["loops"]) {
            EXPECT_EQ(loop["status"], "ok") << loop.dump();
            EXPECT_GT(loop["score"].get<double>(), 0);
        }
        EXPECT_TRUE(benchmark["soak"].is_object());
        if (word == "Stable") {
            EXPECT_GE(percent, 97.0);
        } else if (word == "Stable, but it slows down") {
            EXPECT_LT(benchmark["driftPercentPer10Minutes"].get<double>(), -3.0);
        } else {
            // Why not: the score varied beyond 3 %, in figures the report prints.
            EXPECT_EQ(word, "Unstable: the score varies");
            EXPECT_LT(percent, 97.0);
            EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(Stability [0-9.]+% \(worst )")));
            EXPECT_EQ(result.exitCode, 1);
        }
        // The median loop is the result older readers see.
        const int median = benchmark["medianLoop"];
        const auto found = std::find_if(report["results"].begin(), report["results"].end(),
                                        [&](const auto& r) { return r["id"] == benchmark["id"]; });
        ASSERT_NE(found, report["results"].end());
        EXPECT_EQ((*found)["outcome"]["score"], benchmark["loops"][median - 1]["score"]);
    }
    if (verdict == "Stable") {
        EXPECT_EQ(result.exitCode, 0);
    }
}

// The runner's test seam: one bit flipped in the first checked unit of the named benchmark's pass
// in loop 1 ends the test there with "Unstable: computation error", named with its loop, status 1.
struct InjectedFaultCase {
    const char* name;
    const char* benchmark;
    const char* title;
    const char* failure;
};

class StabilityInjectedFault : public StabilityCommandTest,
                               public ::testing::WithParamInterface<InjectedFaultCase> {};

TEST_P(StabilityInjectedFault, EndsTheTestInItsLoopWithAComputationError) {
    const InjectedFaultCase& c = GetParam();
    const auto json = scratch / "stability.json";
    std::vector<std::string> env = environment();
    env.push_back(std::string("TALLYFORGE_TEST_FAULT=") + c.benchmark + ":1");
    const auto result = runProcess(
        {cli, "stability", "--loops", "3", "--no-history", "--json", json.string(), c.benchmark}, env);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::string out = result.out;
    EXPECT_NE(out.find(std::string("Test fault (TALLYFORGE_TEST_FAULT): ")), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Loop 1, ") + c.title + ": failed: " + c.failure + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string(c.title) + ": Unstable: computation error\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Stability Test: Unstable: computation error after 1 loop\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Loop 2"), std::string::npos) << out;
    const auto report = readJSON(json);
    EXPECT_EQ(report["stability"]["verdict"], "Unstable: computation error");
    EXPECT_EQ(report["stability"]["benchmarks"][0]["firstFailure"], c.failure);
    EXPECT_EQ(report["stability"]["benchmarks"][0]["firstFailureLoop"], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Benchmarks, StabilityInjectedFault,
    ::testing::Values(
        InjectedFaultCase{
            "memoryStream", "memoryStream", "Memory Stream",
            "Memory Stream: computation error in loop 1: the result differs from the known answer"},
        // Unit 0 is kernel worker 0's.
        InjectedFaultCase{
            "cpuFloating", "cpuFloating", "CPU Multi-Core",
            "CPU Multi-Core: computation error on processor 0 in loop 1: the result differs from "
            "the known answer"}),
    [](const ::testing::TestParamInfo<InjectedFaultCase>& info) { return std::string(info.param.name); });

TEST_F(StabilityCommandTest, ABadInjectedFaultRunsNothing) {
    std::vector<std::string> env = environment();
    env.emplace_back("TALLYFORGE_TEST_FAULT=cpuFloating");
    const auto result = runProcess({cli, "stability", "--loops", "1", "--no-history", "cpuFloating"}, env);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("TALLYFORGE_TEST_FAULT must be <benchmark id>:<loop>, not 'cpuFloating'"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Loop 1"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tallyforge::testing
