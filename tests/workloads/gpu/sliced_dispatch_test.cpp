#include "workloads/gpu/sliced_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gpu_test_device.h"
#include "workloads/gpu/metal_compute_internal.h"
#include "workloads/gpu/raw_metal_decode_internal.h"
#include "workloads/gpu/shader_texts.h"

namespace tallyforge::gpu {
namespace {

std::stop_token alreadyStopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

struct Slice {
    std::uint32_t first;
    std::uint32_t threads;
};

struct TilingCase {
    std::uint32_t invocations;
    std::uint32_t groupWidth;
};

void PrintTo(const TilingCase& c, std::ostream* out) {
    *out << c.invocations << " invocations in groups of " << c.groupWidth;
}

class SlicedDispatchTiling : public GpuDeviceTest, public ::testing::WithParamInterface<TilingCase> {};

// One dispatch is cut into slices that follow each other without gap or overlap, each starting
// at a whole group of the width it was given, and counts once, after its last slice.
TEST_P(SlicedDispatchTiling, SlicesCoverTheDispatchInWholeGroups) {
    const TilingCase c = GetParam();
    std::vector<Slice> slices;
    std::int64_t heard = 0;
    const SlicedRun run =
        runSlicedDispatches(std::stop_token{}, 0.0,
                            {.device = &*device,
                             .invocations = c.invocations,
                             .groupWidth = c.groupWidth,
                             .encode =
                                 [&](ComputeEncoder&, std::uint32_t first, std::uint32_t threads) {
                                     slices.push_back({first, threads});
                                 },
                             .afterSlice = [&](std::int64_t count) { heard = count; }});
    EXPECT_EQ(run.dispatches, 1);
    EXPECT_FALSE(run.stopped);
    EXPECT_FALSE(run.failure);
    ASSERT_FALSE(slices.empty());
    EXPECT_EQ(heard, static_cast<std::int64_t>(slices.size()));
    std::uint32_t next = 0;
    for (const Slice& slice : slices) {
        EXPECT_EQ(slice.first, next);
        EXPECT_EQ(slice.first % c.groupWidth, 0u) << "slice from " << slice.first;
        EXPECT_GT(slice.threads, 0u);
        next = slice.first + slice.threads;
    }
    EXPECT_EQ(next, c.invocations);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SlicedDispatchTiling,
                         ::testing::Values(TilingCase{1, 32}, TilingCase{64 * 7 + 5, 7},
                                           TilingCase{64 * 32 * 3 + 1, 32}, TilingCase{100, 64}));

// A stop already requested submits nothing.
TEST_F(GpuDeviceTest, AStopBeforeTheFirstSliceSubmitsNothing) {
    int encoded = 0;
    const SlicedRun run = runSlicedDispatches(alreadyStopped(), 60.0,
                                              {.device = &*device,
                                               .invocations = 4096,
                                               .groupWidth = 32,
                                               .encode = [&](ComputeEncoder&, auto, auto) { ++encoded; }});
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.dispatches, 0);
    EXPECT_EQ(encoded, 0);
}

// Both GPU benchmarks run on the sliced loop; what a stop does to each must be the same.
struct RunnerCase {
    const char* name;
    // A run of `invocations` per dispatch (frame or buffer) with the slice hook.
    std::function<BenchmarkOutcome(std::stop_token, double targetSeconds, std::uint32_t invocations,
                                   const std::function<void(std::int64_t)>& afterSlice)>
        run;
    std::string stoppedText;
    // The whole dispatches an ok outcome credits.
    std::function<double(const BenchmarkOutcome&)> dispatches;
};

void PrintTo(const RunnerCase& c, std::ostream* out) {
    *out << c.name;
}

class SlicedRunner : public ::testing::TestWithParam<RunnerCase> {};

// The stop is looked at before every slice: one inside the first dispatch ends the run before the
// next slice and leaves that dispatch uncounted.
TEST_P(SlicedRunner, AStopBeforeAnyDispatchCompletedRunsNoFurtherSliceAndCountsNothing) {
    const RunnerCase& c = GetParam();
    EXPECT_EQ(c.run(alreadyStopped(), 60.0, 1 << 20, {}), BenchmarkOutcome::failed(c.stoppedText));

    std::stop_source source;
    std::int64_t slicesAtStop = 0;
    std::int64_t slicesSeen = 0;
    // Large enough for several slices per dispatch (the first slice is 64 groups).
    const BenchmarkOutcome outcome = c.run(source.get_token(), 60.0, 1 << 20, [&](std::int64_t slices) {
        slicesSeen = slices;
        if (slices == 2) {
            slicesAtStop = slices;
            source.request_stop();
        }
    });
    EXPECT_EQ(slicesAtStop, 2);
    EXPECT_EQ(slicesSeen, 2) << "a slice ran after the stop";
    EXPECT_EQ(outcome, BenchmarkOutcome::failed(c.stoppedText));
}

TEST_P(SlicedRunner, AStopAfterWholeDispatchesCreditsOnlyThose) {
    const RunnerCase& c = GetParam();
    std::stop_source source;
    // A dispatch of one invocation is one slice however the slices are resized (a slow slice
    // under load shrinks them, which would split a larger one): stop after the third.
    const BenchmarkOutcome outcome = c.run(source.get_token(), 60.0, 1, [&](std::int64_t slices) {
        if (slices == 3) source.request_stop();
    });
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_EQ(c.dispatches(outcome), 3);
    EXPECT_LT(outcome.duration, 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Benchmarks, SlicedRunner,
    ::testing::Values(
        RunnerCase{"MetalCompute",
                   [](std::stop_token stop, double target, std::uint32_t invocations,
                      const std::function<void(std::int64_t)>& afterSlice) {
                       return BenchmarkRunner::detail::runMetalComputeWith(std::move(stop), computeShaderText,
                                                                           target, invocations, 4,
                                                                           systemVulkanLoader, afterSlice);
                   },
                   "Metal compute was stopped before a dispatch completed.",
                   [](const BenchmarkOutcome& outcome) { return std::stod(outcome.secondary->value); }},
        RunnerCase{"RawMetalDecode",
                   [](std::stop_token stop, double target, std::uint32_t invocations,
                      const std::function<void(std::int64_t)>& afterSlice) {
                       // A frame one pixel high: its pixels are the dispatch's invocations.
                       return BenchmarkRunner::detail::runRawMetalDecodeWith(
                           std::move(stop), rawDecodeShaderText, target, invocations, 1, systemVulkanLoader,
                           afterSlice);
                   },
                   "RAW Metal decode was stopped before a frame completed.",
                   [](const BenchmarkOutcome& outcome) {
                       return std::round(outcome.score /
                                         BenchmarkRunner::detail::rawMetalDecodeScoreMultiplier *
                                         outcome.duration);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::gpu
