// A real short sampling on its own thread while another thread advances a fixture counter at a
// known power, through two wraps of a small range: the mean power comes out within 1 %.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "power_fixture.h"
#include "probes/power_meters.h"
#include "probes/power_sampler.h"

namespace tallyforge {
namespace {

using PowerTest::CopiedTree;

TEST(PowerSampler, MeanPowerOfACounterAdvancedAtAKnownPower) {
    constexpr double kWatts = 50;
    constexpr std::uint64_t kRange = 20000000;  // 20 J: the counter wraps every 0.4 s
    const CopiedTree tree("amd-zen");
    const std::string counter = "sys/class/powercap/intel-rapl:0/energy_uj";
    tree.set("sys/class/powercap/intel-rapl:0/max_energy_range_uj", std::to_string(kRange - 1));
    tree.set(counter, "0");
    const PowerMeters meters = findPowerMeters(tree.root());
    ASSERT_EQ(meters.size(), 1U);

    // The counter's value at every moment is the energy since `start` at kWatts, as RAPL's is.
    const double start = monotonicSeconds();
    std::atomic<bool> stop{false};
    std::jthread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const double microjoules = (monotonicSeconds() - start) * kWatts * 1e6;
            tree.replace(counter, std::to_string(static_cast<std::uint64_t>(microjoules) % kRange));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the writer is under way
    std::vector<PassEnergy> pass;
    {
        PowerSampler sampler(meters, std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        pass = sampler.finish();
        EXPECT_EQ(sampler.finish().size(), 1U);  // a second finish gives the same figures
    }
    stop = true;
    writer.join();

    ASSERT_EQ(pass.size(), 1U);
    EXPECT_EQ(passEnergyStatusName(pass[0].status), "measured");
    ASSERT_TRUE(pass[0].meanWatts.has_value());
    ASSERT_TRUE(pass[0].joules.has_value());
    RecordProperty("mean_watts", std::to_string(*pass[0].meanWatts));
    EXPECT_NEAR(*pass[0].meanWatts, kWatts, kWatts * 0.01);
    EXPECT_GT(pass[0].seconds, 1.1);
    EXPECT_NEAR(*pass[0].joules, kWatts * pass[0].seconds, kWatts * pass[0].seconds * 0.01);
}

TEST(PowerSampler, NoSourcesNoThreadNoFigures) {
    const PowerMeters none;
    PowerSampler sampler(none);
    EXPECT_TRUE(sampler.finish().empty());
}

}  // namespace
}  // namespace tallyforge
