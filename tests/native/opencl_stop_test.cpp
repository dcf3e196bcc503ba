#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <tuple>

#include "native/opencl_compute.h"
#include "platform/live_objects.h"

namespace tallyforge::native {
namespace {

using Clock = std::chrono::steady_clock;

void raise(std::int32_t& flag) {
    std::atomic_ref<std::int32_t>(flag).store(1);
}

void expectStoppedRecord(const TallyforgeOpenCLResult& r) {
    EXPECT_EQ(r.status, kTFOpenCLStopped);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.gflops, 0.0);
    EXPECT_EQ(r.usedGPU, 0.0);
    EXPECT_EQ(r.seconds, 0.0);
}

void expectNoLiveOpenCLObjects() {
    if (const auto live = liveObjects(LiveObjectKind::openCL)) {
        EXPECT_EQ(*live, 0);
    }
}

// A range of many slices, and a target far beyond the test's patience: only the stop ends it.
constexpr std::int32_t kManySlices = 1 << 20;
constexpr double kLongTarget = 120.0;

TEST(OpenCLStopTest, AStopBetweenLaunchesEndsTheRunAfterThatLaunchAndCountsNothing) {
    std::int32_t flag = 0;
    TFOpenCLTrace trace;
    long long liveDuringRun = -1;
    trace.afterLaunch = [&](long long launches) {
        if (launches == 3) {
            liveDuringRun = liveObjects(LiveObjectKind::openCL).value_or(5);
            raise(flag);
        }
    };
    const TallyforgeOpenCLResult r =
        TFRunOpenCL(kManySlices, 2, kLongTarget, kTFOpenCLKernelSource, &trace, &flag);
    expectStoppedRecord(r);
    EXPECT_EQ(trace.launches, 3) << "no launch may start after the stop";
    EXPECT_EQ(trace.runs, 0) << "the stop came inside the first run";
    EXPECT_EQ(liveDuringRun, 5) << "context, queue, buffer, program and kernel were alive while it ran";
    expectNoLiveOpenCLObjects();
}

TEST(OpenCLStopTest, AStopAfterWholeRunsStillCreditsNone) {
    std::int32_t flag = 0;
    TFOpenCLTrace trace;
    // A small range takes one launch per run (a few on a loaded machine): after four launches at
    // least one whole run has finished.
    trace.afterLaunch = [&](long long launches) {
        if (launches == 4) raise(flag);
    };
    const TallyforgeOpenCLResult r = TFRunOpenCL(1000, 2, kLongTarget, kTFOpenCLKernelSource, &trace, &flag);
    expectStoppedRecord(r);
    EXPECT_GE(trace.runs, 1);
    EXPECT_EQ(trace.launches, 4);
    expectNoLiveOpenCLObjects();
}

TEST(OpenCLStopTest, AFlagRaisedBeforeTheCallRunsNothing) {
    std::int32_t flag = 1;
    TFOpenCLTrace trace;
    expectStoppedRecord(TFRunOpenCL(1000, 2, kLongTarget, kTFOpenCLKernelSource, &trace, &flag));
    EXPECT_EQ(trace.launches, 0);
    expectNoLiveOpenCLObjects();
}

TEST(OpenCLStopTest, TheProductionRangeAnswersAStopFromAnotherThreadPromptly) {
    // The benchmark's own arguments: one launch of the whole range takes seconds on a CPU device.
    std::int32_t flag = 0;
    std::atomic<bool> launched{false};
    TFOpenCLTrace trace;
    trace.afterLaunch = [&](long long) { launched.store(true); };
    Clock::time_point stoppedAt;
    std::jthread stopper([&] {
        while (!launched.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stoppedAt = Clock::now();
        raise(flag);
    });
    const TallyforgeOpenCLResult r =
        TFRunOpenCL(2'097'152, 256, kLongTarget, kTFOpenCLKernelSource, &trace, &flag);
    const Clock::time_point returned = Clock::now();
    stopper.join();
    expectStoppedRecord(r);
    // Far below the run's two minutes; bench/stop-latency holds it to the one-second goal. Under
    // the sanitizers (PoCL's every allocation unwound) a slice runs many times longer, so there
    // the bound is only that the stop came well before the target.
    const char* sanitized = std::getenv("TALLYFORGE_SANITIZED");
    const double bound = sanitized != nullptr && std::string_view(sanitized) == "1" ? kLongTarget / 2 : 10.0;
    EXPECT_LT(std::chrono::duration<double>(returned - stoppedAt).count(), bound);
    expectNoLiveOpenCLObjects();
}

TEST(OpenCLStopTest, TheUnstoppableEntryStillCompletesAndLeavesNoObject) {
    TFOpenCLTrace trace;
    const TallyforgeOpenCLResult r = TFRunOpenCL(kManySlices, 1, 0.05, kTFOpenCLKernelSource, &trace);
    ASSERT_EQ(r.status, 0);
    EXPECT_GE(trace.runs, 1);
    EXPECT_GE(trace.launches, trace.runs) << "each run is one launch or more";
    const double expected =
        static_cast<double>(kManySlices) * 1 * static_cast<double>(trace.runs) * 42.0 / r.seconds / 1e9;
    EXPECT_NEAR(r.gflops, expected, expected * 1e-9) << "credit counts whole runs, not launches";
    expectNoLiveOpenCLObjects();
}

// (items, seconds the launch took, global) -> items of the next launch.
class OpenCLSliceTest
    : public testing::TestWithParam<std::tuple<std::size_t, double, std::size_t, std::size_t>> {};

TEST_P(OpenCLSliceTest, ScalesTowardsTheSliceTimeInWholeGroups) {
    const auto [items, seconds, global, expected] = GetParam();
    EXPECT_EQ(TFNextSlice(items, seconds, global), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenCLSliceTest,
    testing::Values(std::make_tuple(std::size_t{8192}, 0.05, std::size_t{1 << 21}, std::size_t{8192}),
                    // twice as fast as wanted: twice the items
                    std::make_tuple(std::size_t{8192}, 0.025, std::size_t{1 << 21}, std::size_t{16384}),
                    // growth is at most fourfold, also for an instant launch
                    std::make_tuple(std::size_t{8192}, 0.0001, std::size_t{1 << 21}, std::size_t{32768}),
                    std::make_tuple(std::size_t{8192}, 0.0, std::size_t{1 << 21}, std::size_t{32768}),
                    // never beyond the range
                    std::make_tuple(std::size_t{8192}, 0.0, std::size_t{10240}, std::size_t{10240}),
                    // a slow launch shrinks at most fourfold, to whole groups, at least one group
                    std::make_tuple(std::size_t{8192}, 3.6, std::size_t{1 << 21}, std::size_t{2048}),
                    std::make_tuple(std::size_t{128}, 10.0, std::size_t{1 << 21}, std::size_t{128}),
                    std::make_tuple(std::size_t{1000}, 0.05, std::size_t{1 << 21}, std::size_t{896})));

cl_int pretendRelease(cl_mem) {
    return CL_SUCCESS;
}

TEST(OpenCLLiveObjectsTest, TheHolderCountsWhatItOwns) {
    if (!liveObjectsCounted) GTEST_SKIP() << "this build does not count live objects";
    const long before = *liveObjects(LiveObjectKind::openCL);
    {
        TFCLHandle<cl_mem, pretendRelease> a(reinterpret_cast<cl_mem>(1));
        EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before + 1);
        a.reset(reinterpret_cast<cl_mem>(2));
        EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before + 1);
        auto given = a.release();
        EXPECT_EQ(given, reinterpret_cast<cl_mem>(2));
        EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before);
        a.reset(reinterpret_cast<cl_mem>(3));
        TFCLHandle<cl_mem, pretendRelease> b(reinterpret_cast<cl_mem>(4));
        b = std::move(a);  // 4 released, 3 moves over
        EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before + 1);
        TFCLHandle<cl_mem, pretendRelease> c(std::move(b));
        EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before + 1);
    }
    EXPECT_EQ(*liveObjects(LiveObjectKind::openCL), before);
}

}  // namespace
}  // namespace tallyforge::native
