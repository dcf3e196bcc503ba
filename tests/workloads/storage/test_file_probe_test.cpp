// The test-file hook of the storage benchmarks: called once, with the written test file at its
// full size, after the writes and before any read, so the page cache can be asked about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage_test_support.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using testing::kMiB;
constexpr std::int64_t kSize = 4 * kMiB;

using Benchmark = testing::StorageBenchmark;

// Checkpoints and the hook's call in the order they happened.
struct Trace {
    std::vector<std::string> events;
    std::vector<std::uintmax_t> sizesAtHook;
    StorageProbe probe() {
        return [this](StorageCheckpoint checkpoint, std::int64_t) {
            switch (checkpoint) {
                case StorageCheckpoint::writePhaseEnded:
                    events.push_back("writes");
                    break;
                case StorageCheckpoint::readUnit:
                case StorageCheckpoint::readPhaseEnded:
                    events.push_back("reads");
                    break;
                default:
                    break;
            }
        };
    }
    TestFileProbe hook() {
        return [this](const std::filesystem::path& file) {
            events.push_back("hook");
            std::error_code error;
            sizesAtHook.push_back(std::filesystem::file_size(file, error));
        };
    }
};

BenchmarkOutcome run(Benchmark benchmark, const std::filesystem::path& base, Trace& trace) {
    switch (benchmark) {
        case Benchmark::sequential:
            return runSSDSequential({}, {kSize, kMiB, base, trace.probe(), {}, trace.hook(), {}});
        case Benchmark::realSpeed:
            return runSSDRealSpeed({}, {kSize, kMiB, 0.0, base, trace.probe(), {}, trace.hook(), {}, {}});
        case Benchmark::random:
            return runSSDRandom({}, {kSize, kMiB, 0.0, base, trace.probe(), trace.hook(), {}});
    }
    return {};
}

class TestFileProbeTest : public ::testing::TestWithParam<Benchmark> {};

TEST_P(TestFileProbeTest, HearsTheWrittenFileOnceBeforeAnyRead) {
    const testing::TestDirectory base;
    Trace trace;
    const BenchmarkOutcome outcome = run(GetParam(), base.path(), trace);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    ASSERT_EQ(trace.sizesAtHook, std::vector<std::uintmax_t>{static_cast<std::uintmax_t>(kSize)});
    const auto hook = std::find(trace.events.begin(), trace.events.end(), "hook");
    const auto firstRead = std::find(trace.events.begin(), trace.events.end(), "reads");
    EXPECT_LT(hook, firstRead);
    if (GetParam() != Benchmark::random) {
        // The sequential tests finish their writes first; SSD Random's hook follows its prefill.
        EXPECT_EQ(trace.events.front(), "writes");
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, TestFileProbeTest, ::testing::ValuesIn(testing::kStorageBenchmarks),
                         [](const auto& info) { return testing::nameOf(info.param); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
