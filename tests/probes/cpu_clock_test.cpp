// The clock of the processors this process may use, from fixture trees: four processors at
// different speeds, files that do not read as a frequency, and a machine without cpufreq.

#include "probes/cpu_clock.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "processor_affinity.h"

namespace tallyforge {
namespace {

namespace fs = std::filesystem;

fs::path fixtureSys(const std::string& name) {
    return fs::path(TALLYFORGE_TEST_DATA_DIR) / "fixtures/cpu_clock" / name / "sys";
}

struct ClockCase {
    const char* name;
    const char* tree;
    std::vector<int> processors;
    std::optional<CPUClockReading> expected;
};

class CPUClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CPUClockTest, MeanLowestAndHighestOfTheAllowedProcessors) {
    const ClockCase& c = GetParam();
    EXPECT_EQ(CPUClock(fixtureSys(c.tree), c.processors).read(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CPUClockTest,
    ::testing::Values(ClockCase{"AllFour", "four", {0, 1, 2, 3}, CPUClockReading{3050, 800, 4200}},
                      // taskset -c 0,2: the others are not this process's.
                      ClockCase{"AffinityMask", "four", {0, 2}, CPUClockReading{4050, 3900, 4200}},
                      ClockCase{"One", "four", {1}, CPUClockReading{3300, 3300, 3300}},
                      // A processor without a file (offline, or beyond the tree) is left out.
                      ClockCase{"MissingProcessor", "four", {1, 9}, CPUClockReading{3300, 3300, 3300}},
                      // Zero and "<unknown>" are no reading; a value without its newline is one.
                      ClockCase{"Unreadable", "broken", {0, 1, 2, 3}, CPUClockReading{2500, 2000, 3000}},
                      ClockCase{"NoCpufreq", "no_cpufreq", {0, 1}, std::nullopt},
                      ClockCase{"NoProcessors", "four", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CPUClockAffinityTest, ListsTheProcessorsOfThisProcess) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> expected;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) expected.push_back(cpu);
    }
    EXPECT_EQ(affinityProcessors(), expected);
}

TEST(CPUClockAffinityTest, FollowsAMaskNarrowedToOneProcessor) {
    const std::vector<int> all = affinityProcessors();
    ASSERT_FALSE(all.empty());
    const OneProcessorAffinity one;
    if (!one.applied()) GTEST_SKIP() << "the affinity mask cannot be changed here";
    EXPECT_EQ(affinityProcessors(), std::vector<int>{all.front()});
}

}  // namespace
}  // namespace tallyforge
