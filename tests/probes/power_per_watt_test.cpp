// Score per watt on fed-in pass figures: which sources it divides by, and when it refuses.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "probes/power_per_watt.h"

namespace tallyforge {
namespace {

// Builds one source's pass figures by hand, so no meter or accumulator is involved. The status
// follows from the watts: a figure makes the source measured, none makes it needsPermission. A
// figure of 0 still counts as measured, which lets the zeroWatts row test the divisor itself.
// Joules and seconds are not set here.
PassEnergy source(PowerRole role, PowerInterface interface, std::optional<double> watts) {
    PassEnergy energy;
    energy.meter.interface = interface;
    energy.meter.role = role;
    energy.status = watts ? PassEnergyStatus::measured : PassEnergyStatus::needsPermission;
    energy.meanWatts = watts;
    return energy;
}

// The interface decides only between sources of the same role: in raplBeforeHwmon both rows are
// cpuPackage, and the powercap one wins.
constexpr auto kRAPL = PowerInterface::powercap;
constexpr auto kHwmon = PowerInterface::hwmon;
constexpr auto kBatteryInterface = PowerInterface::battery;

struct PerWattCase {
    const char* name;
    double score;
    std::vector<PassEnergy> pass;
    // None means that no score per watt may come out; the row's watts are then a placeholder that
    // is not compared.
    std::optional<PowerBasis> basis;
    double watts;
};

class ScorePerWattCases : public ::testing::TestWithParam<PerWattCase> {};

TEST_P(ScorePerWattCases, DividesByTheRightSources) {
    const PerWattCase& c = GetParam();
    const auto perWatt = scorePerWatt(c.score, c.pass);
    // A wrong refusal, or a figure where none is due, ends the test here, so past the early return
    // both optionals hold a value.
    ASSERT_EQ(perWatt.has_value(), c.basis.has_value());
    if (!perWatt) return;
    // Compared as text, so a mismatch prints the basis in words.
    EXPECT_EQ(powerBasisText(perWatt->basis), powerBasisText(*c.basis));
    EXPECT_DOUBLE_EQ(perWatt->watts, c.watts);
    // Divides by the row's expected watts, not the returned ones: packagesAndGPU must give 1000 /
    // 100 = 10 points per watt.
    EXPECT_DOUBLE_EQ(perWatt->pointsPerWatt, c.score / c.watts);
}

// The first row's sum is 30 + 20 + 50 = 100 W, with 12, 140 and 150 W left out. In
// halfOfThePackagesIsNoFigure the readable 60 W is dropped and the platform's 150 W is used. The
// last argument names each test after its row, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    FedIn, ScorePerWattCases,
    ::testing::Values(
        // Packages and GPU add; components, the platform and the battery do not join them.
        PerWattCase{
            "packagesAndGPU",
            1000,
            {source(PowerRole::cpuPackage, kRAPL, 30), source(PowerRole::cpuPackage, kRAPL, 20),
             source(PowerRole::component, kRAPL, 12), source(PowerRole::gpu, kHwmon, 50),
             source(PowerRole::platform, kRAPL, 140), source(PowerRole::battery, kBatteryInterface, 150)},
            PowerBasis::cpuPackageAndGPU,
            100},
        // RAPL and hwmon measure the same package: RAPL's alone.
        PerWattCase{"raplBeforeHwmon",
                    600,
                    {source(PowerRole::cpuPackage, kRAPL, 60), source(PowerRole::cpuPackage, kHwmon, 58)},
                    PowerBasis::cpuPackage,
                    60},
        // RAPL needs permission: zenpower's core and SoC stand for the package, whole.
        PerWattCase{"hwmonWhenRaplIsNotReadable",
                    600,
                    {source(PowerRole::cpuPackage, kRAPL, std::nullopt),
                     source(PowerRole::cpuPackage, kHwmon, 45), source(PowerRole::cpuPackage, kHwmon, 15)},
                    PowerBasis::cpuPackage,
                    60},
        // One of two packages without a figure: the packages give none rather than half.
        PerWattCase{
            "halfOfThePackagesIsNoFigure",
            600,
            {source(PowerRole::cpuPackage, kRAPL, 60), source(PowerRole::cpuPackage, kRAPL, std::nullopt),
             source(PowerRole::platform, kRAPL, 150)},
            PowerBasis::platform,
            150},
        PerWattCase{"gpuOnly", 300, {source(PowerRole::gpu, kHwmon, 150)}, PowerBasis::gpu, 150},
        PerWattCase{
            "platformWhereItIsTheOnlySource",
            300,
            {source(PowerRole::platform, kRAPL, 25), source(PowerRole::battery, kBatteryInterface, 30)},
            PowerBasis::platform,
            25},
        PerWattCase{
            "batteryWhereItIsTheOnlySource",
            300,
            {source(PowerRole::battery, kBatteryInterface, 12), source(PowerRole::component, kRAPL, 4)},
            PowerBasis::battery,
            12},
        PerWattCase{
            "componentsAloneAreNoBasis", 300, {source(PowerRole::component, kRAPL, 4)}, std::nullopt, 0},
        PerWattCase{"noSources", 300, {}, std::nullopt, 0},
        PerWattCase{"zeroWatts", 300, {source(PowerRole::battery, kBatteryInterface, 0)}, std::nullopt, 0},
        PerWattCase{"scoreNotANumber",
                    std::numeric_limits<double>::quiet_NaN(),
                    {source(PowerRole::gpu, kHwmon, 150)},
                    std::nullopt,
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
