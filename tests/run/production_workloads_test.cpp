#include "run/production_workloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "run/opencl_outcome.h"

namespace tallyforge {
namespace {

// What the table passed to the calls it was given.
struct CallLog {
    struct Profile {
        int workers;
        BenchmarkID id;
        std::string name;
        bool operator==(const Profile&) const = default;
    };
    std::optional<Profile> profile;
    std::optional<std::tuple<std::int32_t, std::int32_t, double>> openCL;
};

ProductionCalls recorders(CallLog& log, int activeProcessors) {
    return {
        [&log](std::stop_token, int workers, BenchmarkID id, std::string name) {
            log.profile = CallLog::Profile{workers, id, std::move(name)};
            return BenchmarkOutcome::skipped("recorded");
        },
        [&log](std::stop_token, std::int32_t count, std::int32_t iterations, double seconds) {
            log.openCL = std::tuple{count, iterations, seconds};
            return openCLOutcome({1363.55, 11.36, 0.0, 15.2, 0});
        },
        [activeProcessors] { return activeProcessors; },
    };
}

struct WorkerCase {
    int active;
    int multiCoreWorkers;
};

class ProductionWorkersTest : public ::testing::TestWithParam<WorkerCase> {};

// Single-Core always runs one worker; Multi-Core runs one per processor this process may use, and
// one where that is less than two.
TEST_P(ProductionWorkersTest, SingleCoreRunsOneWorkerAndMultiCoreTheActiveCount) {
    CallLog log;
    const WorkloadTable table = productionWorkloads(recorders(log, GetParam().active));
    table[BenchmarkID::cpuInteger]({});
    EXPECT_EQ(log.profile, (CallLog::Profile{1, BenchmarkID::cpuInteger, "Single-Core"}));
    table[BenchmarkID::cpuFloating]({});
    EXPECT_EQ(log.profile,
              (CallLog::Profile{GetParam().multiCoreWorkers, BenchmarkID::cpuFloating, "Multi-Core"}));
}

INSTANTIATE_TEST_SUITE_P(ActiveCounts, ProductionWorkersTest,
                         ::testing::Values(WorkerCase{0, 1}, WorkerCase{1, 1}, WorkerCase{2, 2},
                                           WorkerCase{12, 12}),
                         [](const auto& info) { return "active" + std::to_string(info.param.active); });

TEST(ProductionWorkloadsTest, OpenCLRunsItsFixedSizesAndReadsTheRecord) {
    CallLog log;
    const WorkloadTable table = productionWorkloads(recorders(log, 4));
    const BenchmarkOutcome outcome = table[BenchmarkID::openCLCompute]({});
    EXPECT_EQ(log.openCL, (std::tuple<std::int32_t, std::int32_t, double>{2'097'152, 256, 15.0}));
    EXPECT_EQ(outcome, openCLOutcome({1363.55, 11.36, 0.0, 15.2, 0}));
    EXPECT_FALSE(log.profile);
}

}  // namespace
}  // namespace tallyforge
