#include "run/production_workloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
    std::optional<double> profileSeconds;  // the target time the profile call was given
    std::optional<std::tuple<std::int32_t, std::int32_t, double>> openCL;
};

ProductionCalls recorders(CallLog& log, int activeProcessors) {
    return {
        [&log](std::stop_token, int workers, BenchmarkID id, std::string name,
               std::optional<double> targetSeconds, const WorkCheck&) {
            log.profile = CallLog::Profile{workers, id, std::move(name)};
            log.profileSeconds = targetSeconds;
            return BenchmarkOutcome::skipped("recorded");
        },
        [&log](std::stop_token, std::int32_t count, std::int32_t iterations, double seconds,
               const WorkCheck&) {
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
    const WorkloadTable table = productionWorkloads({.calls = recorders(log, GetParam().active)});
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
    const WorkloadTable table = productionWorkloads({.calls = recorders(log, 4)});
    const BenchmarkOutcome outcome = table[BenchmarkID::openCLCompute]({});
    EXPECT_EQ(log.openCL, (std::tuple<std::int32_t, std::int32_t, double>{2'097'152, 256, 15.0}));
    EXPECT_EQ(outcome, openCLOutcome({1363.55, 11.36, 0.0, 15.2, 0}));
    EXPECT_FALSE(log.profile);
}

// The target time of the options goes to both CPU rows; without one they keep their own.
TEST(ProductionWorkloadsTest, TheTargetTimeReachesBothCPURows) {
    for (const std::optional<double> seconds : {std::optional<double>{}, std::optional<double>{0.5}}) {
        for (const BenchmarkID id : {BenchmarkID::cpuInteger, BenchmarkID::cpuFloating}) {
            CallLog log;
            log.profileSeconds = 99.0;
            const WorkloadTable table =
                productionWorkloads({.targetSeconds = seconds, .calls = recorders(log, 4)});
            table[id]({});
            ASSERT_TRUE(log.profile) << title(id);
            EXPECT_EQ(log.profileSeconds, seconds) << title(id);
        }
    }
}

struct TimedRowCase {
    BenchmarkID id;
    double ownTarget;  // what the row runs without a target time of the options
};

void PrintTo(const TimedRowCase& c, std::ostream* out) {
    *out << title(c.id);
}

class ProductionTimedRowTest : public ::testing::TestWithParam<TimedRowCase> {};

// The real workload behind each timed row runs the options' short target, and well short of its
// own target, which it would have run otherwise. The CPU workloads time the span up to the end of
// the last unit that ended inside the target (or of their first unit, when that one alone takes
// longer): at least half the target whatever the unit's length.
TEST_P(ProductionTimedRowTest, RunsTheOptionsTargetTime) {
    constexpr double target = 0.05;
    const WorkloadTable table = productionWorkloads({.targetSeconds = target});
    const BenchmarkOutcome outcome = table[GetParam().id]({});
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_GE(outcome.duration, target / 2);
    EXPECT_LT(outcome.duration, GetParam().ownTarget);
}

std::vector<TimedRowCase> timedRowCases() {
    std::vector<TimedRowCase> cases{{BenchmarkID::cpuInteger, 15.0},
                                    {BenchmarkID::cpuCrypto, 15.0},
                                    {BenchmarkID::memoryStream, 12.0},
                                    {BenchmarkID::cineTile, 20.0},
                                    {BenchmarkID::rawCPUDecode, 18.0}};
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // The drivers are not built for the sanitizers (see the soak test).
    cases.insert(cases.end(), {{BenchmarkID::metalCompute, 15.0}, {BenchmarkID::rawMetalDecode, 18.0}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProductionTimedRowTest, ::testing::ValuesIn(timedRowCases()),
                         [](const auto& info) { return std::string(rawValue(info.param.id)); });

}  // namespace
}  // namespace tallyforge
