// The dashboard's live power: the basis power between two successive readings on the probes'
// fixture trees, the three states, and the poll on virtual time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/manual_loop.h"
#include "platform/temp_directory.h"
#include "probes/power_fixture.h"
#include "run/live_power.h"

namespace tallyforge {
namespace {

using PowerTest::CopiedTree;

// "Present 40.000 W CPU package", "Present --", "Needs permission", "Unavailable".
std::string printed(const LivePower& power) {
    std::string text(powerStateText(power.state));
    if (power.state != PowerState::present) return text;
    if (!power.watts) return text + " --";
    char watts[32];
    std::snprintf(watts, sizeof watts, " %.3f W ", *power.watts);
    return text + watts + (power.basis ? std::string(powerBasisText(*power.basis)) : "?");
}

struct Reading {
    double seconds;
    // Files below the tree and their new values before the reading; none removes the file.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    const char* expected;
};

struct GaugeCase {
    const char* name;
    const char* fixture;
    std::vector<Reading> readings;
};

class LivePowerOnFixtures : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(LivePowerOnFixtures, GivesTheBasisPowerBetweenTwoReadings) {
    const GaugeCase& c = GetParam();
    const CopiedTree tree(c.fixture);
    LivePowerGauge gauge(tree.root());
    std::string seen;
    std::string expected;
    for (const Reading& reading : c.readings) {
        for (const auto& [file, value] : reading.files) tree.set(file, value);
        seen += printed(gauge.readAt(reading.seconds)) + "\n";
        expected += std::string(reading.expected) + "\n";
    }
    EXPECT_EQ(seen, expected);
}

using namespace PowerTest::Files;

INSTANTIATE_TEST_SUITE_P(
    FixtureTrees, LivePowerOnFixtures,
    ::testing::Values(
        // One reading gives no figure; then 45 J a second, then 30.
        GaugeCase{"amdZenPackage",
                  "amd-zen",
                  {{10, {{kZone0, "10000000"}}, "Present --"},
                   {12, {{kZone0, "100000000"}}, "Present 45.000 W CPU package"},
                   {14, {{kZone0, "160000000"}}, "Present 30.000 W CPU package"}}},
        // Two packages add up; their core and dram subzones do not.
        GaugeCase{
            "intelTwoPackages",
            "intel-two-packages",
            {{0,
              {{kZone0, "1000000000"}, {kZone00, "500000000"}, {kZone01, "0"}, {kZone1, "0"}},
              "Present --"},
             {2,
              {{kZone0, "1080000000"}, {kZone00, "560000000"}, {kZone01, "10000000"}, {kZone1, "50000000"}},
              "Present 65.000 W CPU package"}}},
        // 40 J a second across the top of the counter's range.
        GaugeCase{"raplWrap",
                  "rapl-wrap",
                  {{0, {{kZone0, "262140000000"}}, "Present --"},
                   {1, {{kZone0, "36671149"}}, "Present 40.000 W CPU package"}}},
        // The interval across a reset has no figure; the next one has.
        GaugeCase{"counterReset",
                  "counter-reset",
                  {{0, {{kZone0, "50000000000"}}, "Present --"},
                   {1, {{kZone0, "1000000"}}, "Present --"},
                   {2, {{kZone0, "31000000"}}, "Present 30.000 W CPU package"}}},
        // psys is never added to the package; with the package gone, it is the figure.
        GaugeCase{"psysBesideThePackage",
                  "psys",
                  {{0, {{kZone0, "5000000"}, {kZone1, "100000000"}}, "Present --"},
                   {2, {{kZone0, "35000000"}, {kZone1, "150000000"}}, "Present 15.000 W CPU package"},
                   {4, {{kZone0, std::nullopt}, {kZone1, "200000000"}}, "Present 25.000 W platform"}}},
        // A power reading: the mean of the two readings.
        GaugeCase{"amdgpuAverage",
                  "amdgpu-average",
                  {{0, {{kAMDGPU, "100000000"}}, "Present --"},
                   {1, {{kAMDGPU, "120000000"}}, "Present 110.000 W GPU"}}},
        // A battery counts while it discharges and is looked for again once none reads.
        GaugeCase{
            "batteryPluggedAndUnplugged",
            "battery-power-now",
            {{0, {{kBattery + "power_now", "12000000"}}, "Present --"},
             {2, {{kBattery + "power_now", "14000000"}}, "Present 13.000 W battery"},
             {4, {{kBattery + "status", "Charging"}}, "Unavailable"},
             {6, {{kBattery + "status", "Discharging"}, {kBattery + "power_now", "10000000"}}, "Present --"},
             {8, {{kBattery + "power_now", "8000000"}}, "Present 9.000 W battery"}}},
        // Current times voltage where the battery gives no power_now.
        GaugeCase{"batteryCurrentAndVoltage",
                  "battery-current-voltage",
                  {{0,
                    {{kBattery + "current_now", "-1500000"}, {kBattery + "voltage_now", "11400000"}},
                    "Present --"},
                   {1,
                    {{kBattery + "current_now", "-1000000"}, {kBattery + "voltage_now", "11200000"}},
                    "Present 14.150 W battery"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LivePowerGaugeTest, AMachineWithoutSourcesIsUnavailableAtEveryReading) {
    auto empty = createScratchDirectory(userTemporaryDirectory(), "tallyforge-live-power-empty");
    ASSERT_TRUE(empty) << empty.error().description;
    LivePowerGauge gauge(empty->path().string());
    for (double seconds : {0.0, 5.0, 10.0}) {
        const LivePower power = gauge.readAt(seconds);
        EXPECT_EQ(printed(power), "Unavailable");
        EXPECT_TRUE(power.hint.empty());
    }
}

// A source whose readings the test gives.
class ScriptedMeter final : public PowerMeter {
public:
    ScriptedMeter(PowerMeterInfo info, std::shared_ptr<PowerReading> reading)
        : PowerMeter(std::move(info)), reading_(std::move(reading)) {}
    PowerReading read() const override { return *reading_; }

private:
    std::shared_ptr<PowerReading> reading_;
};

PowerMeterInfo meterInfo(std::string id, PowerRole role, PowerInterface interface, PowerQuantity quantity) {
    PowerMeterInfo info;
    info.name = id;
    info.path = "/sys/" + id;
    info.id = std::move(id);
    info.role = role;
    info.interface = interface;
    info.quantity = quantity;
    return info;
}

struct StateCase {
    const char* name;
    PowerReading package;  // a RAPL package
    PowerReading dram;     // its dram subzone
    PowerReading gpu;      // an amdgpu power reading
    const char* expected;  // after two readings
    bool hintFromPackage;
};

class LivePowerStates : public ::testing::TestWithParam<StateCase> {};

// Root opens a file of mode 000 anyway, so "needs permission" comes from scripted sources here;
// the probes' tests show a real unprivileged user gets it from the kernel's files.
TEST_P(LivePowerStates, NeedsPermissionOnlyWhenNothingThatCountsReads) {
    const StateCase& c = GetParam();
    const auto package = std::make_shared<PowerReading>(c.package);
    const auto dram = std::make_shared<PowerReading>(c.dram);
    const auto gpu = std::make_shared<PowerReading>(c.gpu);
    PowerMeters meters;
    const PowerMeterInfo packageInfo =
        meterInfo("intel-rapl:0", PowerRole::cpuPackage, PowerInterface::powercap, PowerQuantity::energy);
    meters.push_back(std::make_unique<ScriptedMeter>(packageInfo, package));
    meters.push_back(std::make_unique<ScriptedMeter>(
        meterInfo("intel-rapl:0:0", PowerRole::component, PowerInterface::powercap, PowerQuantity::energy),
        dram));
    meters.push_back(std::make_unique<ScriptedMeter>(
        meterInfo("hwmon1/power1", PowerRole::gpu, PowerInterface::hwmon, PowerQuantity::power), gpu));
    LivePowerGauge gauge(std::move(meters));
    (void)gauge.readAt(0);
    // Counters move by 20 J and 5 J in the second; the GPU holds its power.
    for (const auto& reading : {package, dram}) {
        if (*reading) *reading = **reading + (reading == package ? 20000000 : 5000000);
    }
    const LivePower power = gauge.readAt(1);
    EXPECT_EQ(printed(power), c.expected);
    EXPECT_EQ(power.hint, c.hintFromPackage ? permissionHint(packageInfo) : "");
}

const PowerReading kDenied = unexpected(PowerUnavailable::needsPermission);
const PowerReading kAbsent = unexpected(PowerUnavailable::absent);

INSTANTIATE_TEST_SUITE_P(
    Table, LivePowerStates,
    ::testing::Values(
        StateCase{"everythingReads", 1000000, 1000000, 30000000, "Present 50.000 W CPU package + GPU", false},
        StateCase{"raplForRootOnly", kDenied, kDenied, kAbsent, "Needs permission", true},
        // A readable part of a package is no figure of the machine.
        StateCase{"onlyASubzoneReads", kDenied, 1000000, kAbsent, "Needs permission", true},
        // The GPU reads: present, from the GPU alone, and the hint still says how to allow RAPL.
        StateCase{"gpuBesideLockedRapl", kDenied, kDenied, 30000000, "Present 30.000 W GPU", false},
        StateCase{"nothingThere", kAbsent, kAbsent, kAbsent, "Unavailable", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the poll -------------------------------------------------------------------------------

// A package drawing `watts` in real time, its counter worked out at every reading, and how often
// it was read.
class SteadyPackage final : public PowerMeter {
public:
    SteadyPackage(double watts, std::shared_ptr<std::atomic<int>> reads)
        : PowerMeter(meterInfo("intel-rapl:0", PowerRole::cpuPackage, PowerInterface::powercap,
                               PowerQuantity::energy)),
          watts_(watts),
          reads_(std::move(reads)) {}
    PowerReading read() const override {
        ++*reads_;
        return static_cast<std::uint64_t>(monotonicSeconds() * watts_ * 1e6);
    }

private:
    double watts_;
    std::shared_ptr<std::atomic<int>> reads_;
};

class LivePowerMonitorTest : public ::testing::Test {
protected:
    std::unique_ptr<LivePowerMonitor> makeMonitor(double watts, std::chrono::milliseconds settle) {
        PowerMeters meters;
        meters.push_back(std::make_unique<SteadyPackage>(watts, reads));
        LivePowerMonitor::Options options;
        options.settle = settle;
        auto monitor = std::make_unique<LivePowerMonitor>(
            loop, std::make_unique<LivePowerGauge>(std::move(meters)), options);
        monitor->addObserver([this] { ++changes; });
        return monitor;
    }
    void waitForReading(const LivePowerMonitor& monitor) {
        ASSERT_TRUE(loop.runUntil([&] { return !monitor.isReading(); }));
    }

    ManualLoop loop;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    int changes = 0;
};

TEST_F(LivePowerMonitorTest, TheFirstFigureComesAtOnceAndIsRightAtAKnownRate) {
    const auto monitor = makeMonitor(37.5, std::chrono::milliseconds(200));
    EXPECT_FALSE(monitor->current());
    waitForReading(*monitor);
    ASSERT_TRUE(monitor->current());
    EXPECT_EQ(reads->load(), 2);  // the first reading and the one a moment later
    ASSERT_TRUE(monitor->current()->watts);
    EXPECT_NEAR(*monitor->current()->watts, 37.5, 37.5 * 0.01);
    EXPECT_EQ(monitor->current()->basis, PowerBasis::cpuPackage);
    EXPECT_EQ(changes, 1);
}

TEST_F(LivePowerMonitorTest, PollsEveryFiveSecondsIdleAndEveryTwoDuringARun) {
    const auto monitor = makeMonitor(20, std::chrono::milliseconds(0));
    waitForReading(*monitor);
    const int atStart = reads->load();
    loop.advanceSeconds(4.9);
    EXPECT_EQ(reads->load(), atStart);
    loop.advanceSeconds(0.1);
    waitForReading(*monitor);
    EXPECT_EQ(reads->load(), atStart + 1);

    monitor->setRunning(true);  // reads at once, then every 2 s
    waitForReading(*monitor);
    EXPECT_EQ(reads->load(), atStart + 2);
    for (int tick = 1; tick <= 3; ++tick) {
        loop.advanceSeconds(2);
        waitForReading(*monitor);
        EXPECT_EQ(reads->load(), atStart + 2 + tick);
    }
    monitor->setRunning(true);  // no change: no extra reading
    loop.runPosted();
    EXPECT_EQ(reads->load(), atStart + 5);
    monitor->setRunning(false);
    waitForReading(*monitor);
    loop.advanceSeconds(2);
    waitForReading(*monitor);
    EXPECT_EQ(reads->load(), atStart + 6);
}

TEST_F(LivePowerMonitorTest, GoingAwayWithAReadingInFlightAppliesNothing) {
    auto monitor = makeMonitor(20, std::chrono::seconds(30));  // the settle outlasts the test
    ASSERT_TRUE(loop.runUntil([&] { return reads->load() >= 1; }));
    EXPECT_TRUE(monitor->isReading());
    monitor.reset();  // stops the settle and joins the thread
    loop.runPosted();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(loop.activeTimerCount(), 0);
}

}  // namespace
}  // namespace tallyforge
