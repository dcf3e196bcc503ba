// Which sources a tree exposes, with their roles, quantities and wraps; what this machine
// exposes; and the reads below the sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "power_fixture.h"
#include "probes/power_meters.h"
#include "probes/power_sysfs.h"

namespace tallyforge {
namespace {

using PowerTest::CopiedTree;
using PowerTest::fixtureTree;

std::string listed(const PowerMeters& meters) {
    std::string text;
    for (const auto& meter : meters) {
        const PowerMeterInfo& info = meter->info();
        text += info.id + " \"" + info.name + "\" " + std::string(powerRoleName(info.role)) + " " +
                (info.quantity == PowerQuantity::energy ? "energy" : "power");
        if (info.counterModulus) text += " wraps at " + std::to_string(*info.counterModulus);
        const std::string file = info.path.substr(info.path.rfind('/') + 1);
        text += " from " + file + "\n";
    }
    return text;
}

TEST(PowerDiscovery, KnownHwmonDriversByNameAndLabel) {
    // zenpower's core and SoC add up to the package; amd_energy's cores are components of its
    // socket; xe's "card" is the GPU and "pkg" a component; amdgpu's average wins over its
    // input and its first channel stands for the GPU when none is labelled PPT; nouveau's
    // device numbered 10 comes after 5. ACPI's power meter and coretemp are no sources.
    EXPECT_EQ(listed(findPowerMeters(fixtureTree("hwmon-drivers").string())),
              "hwmon0/power1 \"zenpower SVI2_P_Core\" cpuPackage power from power1_input\n"
              "hwmon0/power2 \"zenpower SVI2_P_SoC\" cpuPackage power from power2_input\n"
              "hwmon1/energy1 \"amd_energy Ecore000\" component energy from energy1_input\n"
              "hwmon1/energy2 \"amd_energy Ecore001\" component energy from energy2_input\n"
              "hwmon1/energy17 \"amd_energy Esocket0\" cpuPackage energy from energy17_input\n"
              "hwmon2/energy1 \"xe card\" gpu energy wraps at 4294967296 from energy1_input\n"
              "hwmon2/energy2 \"xe pkg\" component energy wraps at 4294967296 from energy2_input\n"
              "hwmon3/power1 \"amdgpu slowPPT\" gpu power from power1_average\n"
              "hwmon3/power2 \"amdgpu fastPPT\" component power from power2_average\n"
              "hwmon10/power1 \"nouveau power1\" gpu power from power1_input\n");
}

TEST(PowerDiscovery, RaplZonesInTheKernelsOrderWithTheirRanges) {
    EXPECT_EQ(listed(findPowerMeters(fixtureTree("intel-two-packages").string())),
              "intel-rapl:0 \"package-0\" cpuPackage energy wraps at 262143328851 from energy_uj\n"
              "intel-rapl:0:0 \"core\" component energy wraps at 262143328851 from energy_uj\n"
              "intel-rapl:0:1 \"dram\" component energy wraps at 65712999614 from energy_uj\n"
              "intel-rapl:1 \"package-1\" cpuPackage energy wraps at 262143328851 from energy_uj\n"
              "intel-rapl:1:0 \"core\" component energy wraps at 262143328851 from energy_uj\n"
              "intel-rapl:1:1 \"dram\" component energy wraps at 65712999614 from energy_uj\n");
}

TEST(PowerDiscovery, ZoneWithoutARangeOrANameStillCounts) {
    const CopiedTree tree("amd-zen");
    tree.set("sys/class/powercap/intel-rapl:0/max_energy_range_uj", std::nullopt);
    tree.set("sys/class/powercap/intel-rapl:0/name", std::nullopt);
    EXPECT_EQ(listed(findPowerMeters(tree.root())),
              "intel-rapl:0 \"intel-rapl:0\" component energy from energy_uj\n");
    // Without energy_uj there is nothing to read.
    tree.set("sys/class/powercap/intel-rapl:0/energy_uj", std::nullopt);
    EXPECT_EQ(listed(findPowerMeters(tree.root())), "");
}

TEST(PowerDiscovery, MachineWithoutSourcesIsUnavailable) {
    const PowerMeters meters = findPowerMeters(fixtureTree("../conditions/empty").string());
    EXPECT_TRUE(meters.empty());
    EXPECT_EQ(powerStateOf(meters), PowerState::absent);
    EXPECT_EQ(powerStateText(powerStateOf(meters)), "Unavailable");
    EXPECT_EQ(describePowerMeters(meters), "no power sources\n");
}

// Whatever this machine exposes: every source reads in one of the three states, and the
// description says it (a virtual machine usually has no source at all).
TEST(PowerDiscovery, ThisMachine) {
    const PowerMeters meters = findPowerMeters("/");
    const std::string description = describePowerMeters(meters);
    std::printf("power sources of this machine (%s):\n%s",
                std::string(powerStateText(powerStateOf(meters))).c_str(), description.c_str());
    for (const auto& meter : meters) {
        EXPECT_NE(description.find(meter->info().id + " " + meter->info().name), std::string::npos);
    }
}

TEST(PowerSysfs, IntegersAndTheirFaults) {
    const CopiedTree tree("amd-zen");
    const std::string file = tree.file("value").string();
    struct Case {
        std::optional<std::string> text;
        Expected<std::int64_t, PowerUnavailable> value;
    };
    const std::vector<Case> cases{
        {"  123456789 ", 123456789},
        {"-1500000", -1500000},
        {"", unexpected(PowerUnavailable::absent)},
        {"12 W", unexpected(PowerUnavailable::absent)},
        {"99999999999999999999999", unexpected(PowerUnavailable::absent)},
        {std::nullopt, unexpected(PowerUnavailable::absent)},
    };
    for (const Case& c : cases) {
        tree.set("value", c.text);
        EXPECT_EQ(PowerSysfs::readInteger(file), c.value) << c.text.value_or("(no file)");
    }
}

TEST(PowerSysfs, NumberedOrder) {
    const std::vector<std::pair<std::string, std::string>> ordered{
        {"hwmon2", "hwmon10"},
        {"intel-rapl:0", "intel-rapl:0:0"},
        {"intel-rapl:0:1", "intel-rapl:1"},
        {"intel-rapl:0:9", "intel-rapl:0:10"},
        {"BAT0", "BAT1"},
        {"energy2_input", "energy17_input"},
    };
    for (const auto& [before, after] : ordered) {
        EXPECT_TRUE(PowerSysfs::numberedLess(before, after)) << before << " < " << after;
        EXPECT_FALSE(PowerSysfs::numberedLess(after, before)) << after << " < " << before;
    }
    EXPECT_FALSE(PowerSysfs::numberedLess("hwmon3", "hwmon3"));
}

}  // namespace
}  // namespace tallyforge
