#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/live_objects.h"
#include "platform/process_census.h"
#include "run/opencl_outcome.h"
#include "store_fixture.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"

namespace tallyforge {

// What a failed comparison of two censuses shows.
void PrintTo(const ProcessCensus& census, std::ostream* out) {
    *out << "fds " << census.fileDescriptors << ", threads " << census.threads << ", Vulkan objects "
         << census.vulkanObjects.value_or(-1) << ", OpenCL objects " << census.openCLObjects.value_or(-1)
         << ", RSS " << census.residentBytes << " B";
}

}  // namespace tallyforge

namespace tallyforge::testing {
namespace {

using namespace std::chrono_literals;

// Run after run through one store, as pressing All again does: the real workloads on short
// targets, the process measured after each run once the store is idle.
class SoakTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        scratch = std::filesystem::temp_directory_path() / ("tallyforge-soak-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        namespace R = BenchmarkRunner;
        const auto base = scratch;
        workloads.set(BenchmarkID::cpuInteger, [](std::stop_token stop) {
            return R::runCPUWorkloadProfile(stop, 1, BenchmarkID::cpuInteger, "Single-Core", 0.05);
        });
        workloads.set(BenchmarkID::memoryStream,
                      [](std::stop_token stop) { return R::runMemoryStream(stop, 0.05); });
        workloads.set(BenchmarkID::ssdRandom, [base](std::stop_token stop) {
            return R::runSSDRandom(stop, {8 << 20, 1 << 20, 0.05, base, {}, {}, {}});
        });
        workloads.set(BenchmarkID::ssdRealSpeed, [base](std::stop_token stop) {
            return R::runSSDRealSpeed(stop, {4 << 20, 1 << 20, 0.0, base, {}, {}, {}, {}, {}});
        });
        ids = {BenchmarkID::cpuInteger, BenchmarkID::memoryStream, BenchmarkID::ssdRandom,
               BenchmarkID::ssdRealSpeed};
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // The drivers (lavapipe, PoCL) are not built for the sanitizers; their rows run in the
        // release build. Under ThreadSanitizer they are uninstrumented; under AddressSanitizer the
        // LLVM inside them gives the pass's thread an alternate signal stack of its own, which the
        // sanitizer then fails to unmap when the thread ends. Their objects' lifetimes are checked
        // by the GPU and OpenCL tests.
        workloads.set(BenchmarkID::metalCompute,
                      [](std::stop_token stop) { return R::runMetalCompute(stop, 0.05, 4096); });
        workloads.set(BenchmarkID::rawMetalDecode,
                      [](std::stop_token stop) { return R::runRawMetalDecode(stop, 0.05, 256, 128); });
        workloads.set(BenchmarkID::openCLCompute,
                      [](std::stop_token stop) { return runOpenCLCompute(stop, 4096, 4, 0.05); });
        ids.insert(ids.end(),
                   {BenchmarkID::metalCompute, BenchmarkID::rawMetalDecode, BenchmarkID::openCLCompute});
#endif
    }
    void TearDown() override {
        std::filesystem::remove_all(scratch);
    }

    // The census after a run, once the process has settled: a pass's thread ends a moment after
    // its outcome came back, and driver threads wind down on their own, so the count is taken when
    // it has held still for a while (or, from the second run on, as soon as it equals `first`'s).
    ProcessCensus runOnce(const ProcessCensus* first = nullptr) {
        store->runBenchmarks(ids);
        EXPECT_TRUE(loop.runUntil([&] { return !store->isRunActive(); }, 120s));
        settle();
        ProcessCensus census = takeProcessCensus();
        int still = 0;
        for (int attempt = 0; attempt < 100 && still < 5; ++attempt) {
            if (first != nullptr && census.sameHoldings(*first)) break;
            std::this_thread::sleep_for(50ms);
            const ProcessCensus next = takeProcessCensus();
            still = next.sameHoldings(census) ? still + 1 : 0;
            census = next;
        }
        return census;
    }

    std::filesystem::path scratch;
    std::vector<BenchmarkID> ids;
};

TEST_F(SoakTest, EveryRunEndsWithTheSameDescriptorsThreadsAndNoDriverObject) {
    makeStore();
    std::vector<ProcessCensus> censuses;
    for (int run = 1; run <= 3; ++run) {
        censuses.push_back(censuses.empty() ? runOnce() : runOnce(&censuses.front()));
        for (BenchmarkID id : ids) {
            const auto& row = store->rows().at(id);
            ASSERT_TRUE(row.outcome.has_value()) << title(id);
            EXPECT_EQ(row.outcome->status, OutcomeStatus::ok) << title(id) << ": " << row.outcome->detail;
        }
        EXPECT_TRUE(censuses.back().sameHoldings(censuses.front()))
            << "run " << run << ": " << ::testing::PrintToString(censuses.back())
            << "; run 1: " << ::testing::PrintToString(censuses.front());
        if (liveObjectsCounted) {
            EXPECT_EQ(censuses.back().vulkanObjects, 0L) << "run " << run;
            EXPECT_EQ(censuses.back().openCLObjects, 0L) << "run " << run;
        }
        EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "a storage test left its scratch directory";
    }
}

TEST(ProcessCensusTest, SeesAnOpenDescriptorAndAThread) {
    // A sanitizer's runtime starts a helper thread of its own with the first thread it sees.
    std::thread([] {}).join();
    const ProcessCensus before = takeProcessCensus();
    EXPECT_GE(before.threads, 1);
    EXPECT_GT(before.residentBytes, 0);
    ProcessCensus during;
    {
        FILE* file = std::fopen("/proc/self/status", "r");
        ASSERT_NE(file, nullptr);
        std::mutex mutex;
        std::condition_variable measured;
        bool done = false;
        std::thread thread([&] {
            std::unique_lock lock(mutex);
            measured.wait(lock, [&] { return done; });
        });
        during = takeProcessCensus();
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        measured.notify_all();
        thread.join();
        std::fclose(file);
    }
    EXPECT_EQ(during.fileDescriptors, before.fileDescriptors + 1);
    EXPECT_EQ(during.threads, before.threads + 1);
    EXPECT_TRUE(takeProcessCensus().sameHoldings(before));
}

// A joined thread may still be listed by the kernel for a moment; a soak that counted it would
// report a thread that is not there. Many short threads make the moment likely to be caught.
TEST(ProcessCensusTest, AJoinedThreadIsNeverCounted) {
    std::thread([] {}).join();
    const int before = takeProcessCensus().threads;
    for (int round = 0; round < 300; ++round) {
        std::thread([] {}).join();
        ASSERT_EQ(takeProcessCensus().threads, before) << "round " << round;
    }
}

TEST(ProcessCensusTest, TellsAnExitingThreadFromTheStatLine) {
    struct Case {
        const char* stat;
        bool exiting;
    };
    const Case cases[] = {
        {"17981 (cat) R 17979 17979 7575 0 -1 4194304 125 0 0", false},
        {"17981 (cat) R 17979 17979 7575 0 -1 4194308 125 0 0", true},  // PF_EXITING
        {"17981 (cat) X 17979 17979 7575 0 -1 4194304 125 0 0", true},  // dead
        {"17981 (cat) Z 17979 17979 7575 0 -1 4194304 125 0 0", true},  // zombie
        // A name with spaces and parentheses of its own, which would shift naive fields.
        {"42 (a (b) c) S 1 1 1 0 -1 4194304 0 0", false},
        {"42 (a ) 4 4 4) S 1 1 1 0 -1 4 0 0", true},
        {"42 (a ) 4 4 4 4 4 4 4 4) S 1 1 1 0 -1 64 0 0", false},
        {"", false},
        {"42 (short) S 1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(taskStatShowsExiting(c.stat), c.exiting) << c.stat;
}

}  // namespace
}  // namespace tallyforge::testing
