// compare on runs with power figures: each benchmark's energy and points per watt, the change and
// a verdict on the score's rules from the passes, in the table and in the JSON; runs without
// figures on one side compare as they always did.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/compare_command.h"
#include "run/energy_json.h"
#include "run/run_document.h"

namespace tallyforge::cli {
namespace {

using json = nlohmann::ordered_json;

struct Pass {
    double score;
    std::optional<double> packageWatts;  // none: the package needed permission
};

constexpr double kPassSeconds = 10;

PowerMeterInfo meterOf(const char* id, const char* name, PowerRole role,
                       PowerInterface interface = PowerInterface::powercap) {
    PowerMeterInfo meter;
    meter.id = id;
    meter.name = name;
    meter.role = role;
    meter.interface = interface;
    return meter;
}

// One pass's sources as the recorder writes them: the package, and its dram subzone, which is
// never added to it.
json energyOf(const Pass& pass) {
    PassEnergy package;
    package.meter = meterOf("intel-rapl:0", "package-0", PowerRole::cpuPackage);
    PassEnergy dram;
    dram.meter = meterOf("intel-rapl:0:0", "dram", PowerRole::component);
    dram.status = PassEnergyStatus::measured;
    dram.meanWatts = 7;
    dram.joules = 70;
    dram.seconds = kPassSeconds;
    if (pass.packageWatts) {
        package.status = PassEnergyStatus::measured;
        package.meanWatts = *pass.packageWatts;
        package.joules = *pass.packageWatts * kPassSeconds;
        package.seconds = kPassSeconds;
    } else {
        package.status = PassEnergyStatus::needsPermission;
    }
    return passEnergyJSON({package, dram});
}

std::string runOf(const std::vector<Pass>& passes, bool withEnergy = true) {
    json list = json::array();
    std::vector<double> scores;
    for (const Pass& pass : passes) {
        json entry = {{"status", "ok"}, {"score", pass.score}};
        if (withEnergy) entry["energy"] = energyOf(pass);
        list.push_back(entry);
        scores.push_back(pass.score);
    }
    std::sort(scores.begin(), scores.end());
    return json{{"results",
                 {{{"id", "cpuInteger"},
                   {"outcome", {{"status", "ok"}, {"score", scores[scores.size() / 2]}}},
                   {"passes", list}}}}}
        .dump();
}

Comparison compared(const std::string& before, const std::string& after) {
    const auto b = parseRunDocument(before);
    const auto a = parseRunDocument(after);
    EXPECT_TRUE(b && a);
    return compareRuns(*b, *a);
}

struct FigureCase {
    const char* name;
    std::vector<Pass> before;
    std::vector<Pass> after;
    // "before | after | change | spread | verdict" of each table; empty for no row.
    std::string energy;
    std::string perWatt;
};

std::string shown(const std::vector<ComparisonRow>& rows) {
    if (rows.empty()) return "";
    const ComparisonRow& row = rows.front();
    return row.before + " | " + row.after + " | " + row.change + " | " + row.spread + " | " + row.verdict;
}

class FigureComparisons : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureComparisons, JudgeEachFigureOnItsPasses) {
    const FigureCase& c = GetParam();
    const Comparison comparison = compared(runOf(c.before), runOf(c.after));
    ASSERT_EQ(comparison.benchmarks.size(), 1U);
    EXPECT_EQ(shown(energyRows(comparison)), c.energy);
    EXPECT_EQ(shown(perWattRows(comparison)), c.perWatt);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FigureComparisons,
    ::testing::Values(
        // The same scores on 20 % less power: less energy, more points per watt.
        FigureCase{"lessPowerForTheSameScore",
                   {{1000, 50}, {1010, 51}, {990, 49}},
                   {{1000, 40}, {1010, 41}, {990, 39}},
                   "500.0 J | 400.0 J | -20.0% | 4.0% / 5.0% | less energy",
                   "20.00 pts/W | 25.00 pts/W | +25.0% | 2.0% / 3.0% | more points per watt"},
        // A change smaller than the passes' spread is noise, as for the scores.
        FigureCase{"withinTheSpread",
                   {{1000, 50}, {1000, 55}, {1000, 45}},
                   {{1000, 52}, {1000, 57}, {1000, 47}},
                   "500.0 J | 520.0 J | +4.0% | 20.0% / 19.2% | within the noise",
                   "20.00 pts/W | 19.23 pts/W | -3.8% | 20.2% / 19.4% | within the noise"},
        FigureCase{
            "onePassEach",
            {{1000, 50}},
            {{1200, 50}},
            "500.0 J | 500.0 J | 0.0% | - | not comparable: one pass each; run with --accuracy",
            "20.00 pts/W | 24.00 pts/W | +20.0% | - | not comparable: one pass each; run with --accuracy"},
        // A package that could not be read gives no basis: no figures to compare, only the score.
        FigureCase{"needsPermissionOnOneSide", {{1000, 50}}, {{1000, std::nullopt}}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompareEnergy, TheCommandShowsTheTablesAndTheJSONOnlyWhereBothRunsHaveFigures) {
    const std::string before = runOf({{1000, 50}, {1010, 51}, {990, 49}});
    const std::string after = runOf({{1000, 40}, {1010, 41}, {990, 39}});
    const Comparison comparison = compared(before, after);
    const std::string text = comparisonText(comparison, "a.json", "b.json");
    EXPECT_NE(text.find("\n\nEnergy           Before   After    Change  Spread       p"), std::string::npos)
        << text;
    EXPECT_NE(text.find("CPU Single-Core  500.0 J  400.0 J  -20.0%  4.0% / 5.0%"), std::string::npos) << text;
    EXPECT_NE(text.find("Points per watt  Before"), std::string::npos) << text;

    const auto report = comparisonJSON(comparison, "a.json", "b.json");
    const auto& entry = report["benchmarks"][0];
    EXPECT_DOUBLE_EQ(entry["energy"]["before"]["score"].get<double>(), 500);
    EXPECT_DOUBLE_EQ(entry["energy"]["after"]["score"].get<double>(), 400);
    EXPECT_DOUBLE_EQ(entry["energy"]["changePercent"].get<double>(), -20);
    EXPECT_EQ(entry["energy"]["verdict"], "less energy");
    EXPECT_EQ(entry["perWatt"]["verdict"], "more points per watt");

    // A run from before power was measured: no energy tables, null in the JSON, the scores as ever.
    const Comparison older = compared(runOf({{1000, 50}}, false), after);
    const std::string olderText = comparisonText(older, "a.json", "b.json");
    EXPECT_EQ(olderText.find("Energy"), std::string::npos) << olderText;
    EXPECT_EQ(olderText.find("Points per watt"), std::string::npos) << olderText;
    const auto olderJSON = comparisonJSON(older, "a.json", "b.json");
    EXPECT_TRUE(olderJSON["benchmarks"][0]["energy"].is_null());
    EXPECT_TRUE(olderJSON["benchmarks"][0]["perWatt"].is_null());
}

// The figures as written read back whole through the one reader; a source it cannot add up
// makes the pass's figures unreadable rather than a wrong sum.
TEST(PowerJSON, WrittenFiguresReadBackWhole) {
    PassEnergy package;
    package.meter = meterOf("intel-rapl:0", "package-0", PowerRole::cpuPackage);
    package.status = PassEnergyStatus::measured;
    package.joules = 412.5;
    package.meanWatts = 41.25;
    package.seconds = 10;
    PassEnergy gpu;
    gpu.meter = meterOf("hwmon3/power1", "amdgpu PPT", PowerRole::gpu, PowerInterface::hwmon);
    gpu.meter.quantity = PowerQuantity::power;
    gpu.status = PassEnergyStatus::counterReset;
    auto written = passEnergyJSON({package, gpu});
    EXPECT_TRUE(written[1]["joules"].is_null());
    EXPECT_EQ(written[1]["status"], "counter reset");
    const auto read = passEnergyFromJSON(nlohmann::json::parse(written.dump()));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 2U);
    // What the file does not hold (how a source is read, its wrap and path) stays at its default.
    EXPECT_EQ((*read)[0], package);
    EXPECT_EQ((*read)[1].meter.role, PowerRole::gpu);
    EXPECT_EQ((*read)[1].meter.interface, PowerInterface::hwmon);
    EXPECT_EQ((*read)[1].status, PassEnergyStatus::counterReset);
    EXPECT_FALSE((*read)[1].meanWatts);
    written.push_back({{"id", "x"}, {"role", "warpCore"}, {"interface", "hwmon"}, {"status", "measured"}});
    EXPECT_FALSE(passEnergyFromJSON(nlohmann::json::parse(written.dump())));

    const ScorePerWatt perWatt{.pointsPerWatt = 24.2, .watts = 41.25, .basis = PowerBasis::cpuPackage};
    const auto perWattRead = scorePerWattFromJSON(nlohmann::json::parse(perWattJSON(perWatt).dump()));
    ASSERT_TRUE(perWattRead) << perWattRead.error();
    EXPECT_EQ(*perWattRead, perWatt);
    const RunEnergy run{.joules = 8123.4, .basis = "CPU package + GPU"};
    const auto runRead = runEnergyFromJSON(nlohmann::json::parse(runEnergyJSON(run).dump()));
    ASSERT_TRUE(runRead) << runRead.error();
    EXPECT_EQ(*runRead, run);
}

}  // namespace
}  // namespace tallyforge::cli
