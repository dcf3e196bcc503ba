// A pass's energy and mean power per source, on fixture trees whose counters and readings the
// test moves step by step: each case prints every source the tree exposes with its figures, and
// the score per watt, in one comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "power_fixture.h"
#include "probes/power_accumulator.h"
#include "probes/power_meters.h"
#include "probes/power_per_watt.h"

namespace tallyforge {
namespace {

using PowerTest::CopiedTree;

struct Step {
    double seconds;
    // Files below the tree and their new values; none removes the file.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
};

struct PassCase {
    const char* name;
    const char* fixture;
    double score;
    std::vector<Step> steps;
    const char* expected;
};

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string printed(const std::vector<PassEnergy>& pass, double score) {
    std::string text;
    for (const PassEnergy& source : pass) {
        text += source.meter.id + " " + source.meter.name + " " +
                std::string(powerRoleName(source.meter.role)) + ": " +
                std::string(passEnergyStatusName(source.status));
        if (source.joules) text.append(" ").append(fixed(*source.joules)).append(" J");
        if (source.meanWatts) {
            text.append(" ")
                .append(fixed(*source.meanWatts))
                .append(" W over ")
                .append(fixed(source.seconds))
                .append(" s");
        }
        text += "\n";
    }
    if (const auto perWatt = scorePerWatt(score, pass)) {
        text += "per watt: " + fixed(perWatt->pointsPerWatt) + " over " +
                std::string(powerBasisText(perWatt->basis)) + " " + fixed(perWatt->watts) + " W\n";
    } else {
        text += "per watt: none\n";
    }
    return text;
}

class PowerPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(PowerPass, GivesEachSourcesEnergyAndMeanPower) {
    const PassCase& pass = GetParam();
    const CopiedTree tree(pass.fixture);
    const PowerMeters meters = findPowerMeters(tree.root());
    std::vector<PowerAccumulator> accumulators;
    for (const auto& meter : meters) accumulators.emplace_back(meter->info());
    for (const Step& step : pass.steps) {
        for (const auto& [file, value] : step.files) tree.set(file, value);
        for (std::size_t i = 0; i < meters.size(); ++i) accumulators[i].add(step.seconds, meters[i]->read());
    }
    std::vector<PassEnergy> figures;
    figures.reserve(accumulators.size());
    for (const PowerAccumulator& accumulator : accumulators) figures.push_back(accumulator.result());
    EXPECT_EQ(printed(figures, pass.score), pass.expected);
}

using namespace PowerTest::Files;

INSTANTIATE_TEST_SUITE_P(
    FixtureTrees, PowerPass,
    ::testing::Values(
        // Packages add up; their core and dram subzones are listed but never added; the MMIO
        // copy of package-0 is left out.
        PassCase{"intelTwoPackagesWithDram",
                 "intel-two-packages",
                 1300,
                 {{0,
                   {{kZone0, "1000000000"},
                    {kZone00, "500000000"},
                    {kZone01, "200000000"},
                    {kZone1, "3000000000"},
                    {kZone10, "100000000"},
                    {kZone11, "50000000"}}},
                  {1,
                   {{kZone0, "1040000000"},
                    {kZone00, "530000000"},
                    {kZone01, "205000000"},
                    {kZone1, "3025000000"},
                    {kZone10, "118000000"},
                    {kZone11, "54000000"}}},
                  {2,
                   {{kZone0, "1080000000"},
                    {kZone00, "560000000"},
                    {kZone01, "210000000"},
                    {kZone1, "3050000000"},
                    {kZone10, "136000000"},
                    {kZone11, "58000000"}}}},
                 "intel-rapl:0 package-0 cpuPackage: measured 80.000 J 40.000 W over 2.000 s\n"
                 "intel-rapl:0:0 core component: measured 60.000 J 30.000 W over 2.000 s\n"
                 "intel-rapl:0:1 dram component: measured 10.000 J 5.000 W over 2.000 s\n"
                 "intel-rapl:1 package-1 cpuPackage: measured 50.000 J 25.000 W over 2.000 s\n"
                 "intel-rapl:1:0 core component: measured 36.000 J 18.000 W over 2.000 s\n"
                 "intel-rapl:1:1 dram component: measured 8.000 J 4.000 W over 2.000 s\n"
                 "per watt: 20.000 over CPU package 65.000 W\n"},
        // The kernel's RAPL zone on AMD Zen; k10temp's temperatures are no power source.
        PassCase{"amdZenPackageOnly",
                 "amd-zen",
                 900,
                 {{0, {{kZone0, "10000000"}}}, {1, {{kZone0, "55000000"}}}, {2, {{kZone0, "100000000"}}}},
                 "intel-rapl:0 package-0 cpuPackage: measured 90.000 J 45.000 W over 2.000 s\n"
                 "per watt: 20.000 over CPU package 45.000 W\n"},
        // 262143328850 is the top: 40 J a second across it.
        PassCase{"raplCounterWrapsAtItsRange",
                 "rapl-wrap",
                 400,
                 {{0, {{kZone0, "262100000000"}}},
                  {1, {{kZone0, "262140000000"}}},
                  {2, {{kZone0, "36671149"}}},
                  {3, {{kZone0, "76671149"}}}},
                 "intel-rapl:0 package-0 cpuPackage: measured 120.000 J 40.000 W over 3.000 s\n"
                 "per watt: 10.000 over CPU package 40.000 W\n"},
        // psys holds the package: it is read on its own and the figure per watt stays the package's.
        PassCase{"psysBesideThePackage",
                 "psys",
                 300,
                 {{0, {{kZone0, "5000000"}, {kZone00, "1000000"}, {kZone1, "100000000"}}},
                  {1, {{kZone0, "20000000"}, {kZone00, "9000000"}, {kZone1, "125000000"}}},
                  {2, {{kZone0, "35000000"}, {kZone00, "17000000"}, {kZone1, "150000000"}}}},
                 "intel-rapl:0 package-0 cpuPackage: measured 30.000 J 15.000 W over 2.000 s\n"
                 "intel-rapl:0:0 core component: measured 16.000 J 8.000 W over 2.000 s\n"
                 "intel-rapl:1 psys platform: measured 50.000 J 25.000 W over 2.000 s\n"
                 "per watt: 20.000 over CPU package 15.000 W\n"},
        // Power only, read at uneven times: (100+120)/2 x 1 s + (120+80)/2 x 2 s = 310 J.
        PassCase{"amdgpuAveragePowerOnly",
                 "amdgpu-average",
                 3100,
                 {{0, {{kAMDGPU, "100000000"}}}, {1, {{kAMDGPU, "120000000"}}}, {3, {{kAMDGPU, "80000000"}}}},
                 "hwmon1/power1 amdgpu PPT gpu: measured 310.000 J 103.333 W over 3.000 s\n"
                 "per watt: 30.000 over GPU 103.333 W\n"},
        // The GPU's hwmon device goes away after a second: its mean power up to there, no energy.
        PassCase{"amdgpuVanishingMidPass",
                 "amdgpu-average",
                 3100,
                 {{0, {{kAMDGPU, "100000000"}}},
                  {1, {{kAMDGPU, "120000000"}}},
                  {2, {{kAMDGPU, std::nullopt}}},
                  {3, {{kAMDGPU, "80000000"}}}},
                 "hwmon1/power1 amdgpu PPT gpu: partial 110.000 W over 1.000 s\n"
                 "per watt: 28.182 over GPU 110.000 W\n"},
        // 4 J a second across 2^32 uJ.
        PassCase{"i915EnergyWrapsAt32Bits",
                 "i915-wrap",
                 100,
                 {{0, {{"sys/class/hwmon/hwmon2/energy1_input", "4290000000"}}},
                  {1, {{"sys/class/hwmon/hwmon2/energy1_input", "4294000000"}}},
                  {2, {{"sys/class/hwmon/hwmon2/energy1_input", "3032704"}}},
                  {3, {{"sys/class/hwmon/hwmon2/energy1_input", "7032704"}}}},
                 "hwmon2/energy1 i915 energy1 gpu: measured 12.000 J 4.000 W over 3.000 s\n"
                 "per watt: 25.000 over GPU 4.000 W\n"},
        // The charging second battery, the mains and a mouse's battery are no sources.
        PassCase{"batteryWithPowerNow",
                 "battery-power-now",
                 250,
                 {{0, {{kBattery + "power_now", "12000000"}}},
                  {2, {{kBattery + "power_now", "14000000"}}},
                  {4, {{kBattery + "power_now", "10000000"}}}},
                 "BAT0 BAT0 battery: measured 50.000 J 12.500 W over 4.000 s\n"
                 "per watt: 20.000 over battery 12.500 W\n"},
        // 1.5 A x 11.4 V, then 1.0 A x 11.2 V, the current signed by the driver.
        PassCase{"batteryWithCurrentAndVoltage",
                 "battery-current-voltage",
                 283,
                 {{0, {{kBattery + "current_now", "-1500000"}, {kBattery + "voltage_now", "11400000"}}},
                  {1, {{kBattery + "current_now", "-1000000"}, {kBattery + "voltage_now", "11200000"}}}},
                 "BAT0 BAT0 battery: measured 14.150 J 14.150 W over 1.000 s\n"
                 "per watt: 20.000 over battery 14.150 W\n"},
        // The battery is plugged in after two seconds: it no longer says what the machine draws.
        PassCase{"batteryStopsDischarging",
                 "battery-power-now",
                 250,
                 {{0, {{kBattery + "power_now", "12000000"}}},
                  {2, {{kBattery + "power_now", "14000000"}}},
                  {4, {{kBattery + "status", "Charging"}, {kBattery + "power_now", "10000000"}}}},
                 "BAT0 BAT0 battery: partial 13.000 W over 2.000 s\n"
                 "per watt: 19.231 over battery 13.000 W\n"},
        // Backwards by far more than a wrap explains: the pass says so and gives no figures.
        PassCase{"counterGoingBackwards",
                 "counter-reset",
                 500,
                 {{0, {{kZone0, "50000000000"}}},
                  {1, {{kZone0, "50030000000"}}},
                  {2, {{kZone0, "1000000"}}},
                  {3, {{kZone0, "31000000"}}}},
                 "intel-rapl:0 package-0 cpuPackage: counter reset\n"
                 "per watt: none\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
