/*
 * Checks the Vulkan compute benchmark at three depths: the starting buffer contents, the GPU's
 * results for chosen dispatches, and the outcome of whole runs. The numeric tests compare the GPU
 * with referenceElement, which starts from the same initial element and repeats the kernel's
 * arithmetic on the processor. Dispatch tests prepare a setup, encode and wait for each command
 * buffer, then read the shared values. Run tests recompute score and text from the reported
 * duration, since timing varies by machine, and cover a compile error, an absent kernel and an
 * absent loader.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>

#include "gpu_test_device.h"
#include "model/text_rules.h"
#include "workloads/gpu/benchmark_kernel.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/metal_compute_internal.h"
#include "workloads/gpu/shader_compiler.h"
#include "workloads/gpu/shader_texts.h"

namespace tallyforge::BenchmarkRunner {
namespace {

using detail::metalComputeInitialElement;

// The kernel evaluated on the processor in single precision, operation for operation.
std::array<float, 4> referenceElement(std::uint32_t index, std::uint32_t iterations) {
    constexpr std::array<float, 4> offset{0.11f, 0.23f, 0.37f, 0.41f};
    constexpr std::array<float, 4> factor{1.00001f, 0.99999f, 1.00003f, 0.99997f};
    constexpr std::array<float, 4> addend{0.0001f, -0.0002f, 0.0003f, -0.0004f};
    std::array<float, 4> v = metalComputeInitialElement(index);
    for (int k = 0; k < 4; ++k) v[k] += offset[k];
    for (std::uint32_t i = 0; i < iterations; ++i) {
        const float f = static_cast<float>(i) * 0.00013f;
        // Each component also reads its neighbour's value from before this step, so results go to
        // a separate array. Written in place, component 3 would read the already updated component
        // 0.
        std::array<float, 4> next{};
        for (int k = 0; k < 4; ++k) {
            next[k] = std::sin(v[k] * 1.00019f + f) + std::cos(v[(k + 1) % 4] * 0.99991f - f);
        }
        // fma rounds once where a separate multiply and add would round twice; over many
        // iterations such differences add up.
        for (int k = 0; k < 4; ++k) v[k] = std::fma(next[k], factor[k], addend[k]);
    }
    return v;
}

std::stop_token neverStopped() {
    static std::stop_source source;
    return source.get_token();
}

// The expected factors are remainders by 251, 193 and 137: index 1000 leaves 247, 35 and 41. The
// fourth component stays 1.
TEST(MetalComputeInitialContents, FollowThePerComponentModuli) {
    EXPECT_EQ(metalComputeInitialElement(0), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(metalComputeInitialElement(251), (std::array<float, 4>{0.0f, 58 * 0.002f, 114 * 0.003f, 1.0f}));
    EXPECT_EQ(metalComputeInitialElement(1000),
              (std::array<float, 4>{247 * 0.001f, 35 * 0.002f, 41 * 0.003f, 1.0f}));
}

struct DispatchCase {
    std::uint32_t elements;
    std::uint32_t iterations;
    // Largest absolute difference allowed in a single component.
    float tolerance;
    bool sliced = false;  // submitted as three slices, as the benchmark does on a slow device
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase.
void PrintTo(const DispatchCase& c, std::ostream* out) {
    *out << c.elements << " elements, " << c.iterations << " iterations" << (c.sliced ? ", sliced" : "");
}

class MetalComputeDispatch : public ::testing::TestWithParam<DispatchCase> {};

// One dispatch over a buffer whose size is not a multiple of the group width leaves every element
// as the processor computes it (sin and cos differ by a few ulp per step between the two).
TEST_P(MetalComputeDispatch, MatchesTheProcessorsEvaluation) {
    const DispatchCase c = GetParam();
    auto setup = detail::prepareMetalCompute(gpu::computeShaderText, c.elements);
    ASSERT_TRUE(setup) << setup.error().detail;
    const std::uint32_t width = setup->pipeline.threadgroupWidth();
    // Slice boundaries, each start a whole number of groups. With a width of 64 and 4099 elements
    // the slices hold 64, 256 and 3779 elements, so only the last ends in a partial group. The
    // cuts must ascend, or the unsigned subtraction below would wrap.
    const std::vector<std::uint32_t> cuts = c.sliced
                                                ? std::vector<std::uint32_t>{0, width, width * 5, c.elements}
                                                : std::vector<std::uint32_t>{0, c.elements};
    // Each slice gets its own command buffer and is waited for before the next, so all writes are
    // finished when the buffer is read.
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        auto commands = setup->device.makeCommandBuffer();
        ASSERT_TRUE(commands);
        auto encoder = commands->computeEncoder();
        detail::encodeMetalComputeDispatch(encoder, *setup, c.iterations, cuts[i], cuts[i + 1] - cuts[i]);
        ASSERT_TRUE(commands->commitAndWait());
    }

    const auto* values = static_cast<const float*>(setup->values.contents());
    std::vector<std::uint32_t> sample;
    for (std::uint32_t i = 0; i < c.elements; i += 97) sample.push_back(i);
    // Steps of 97 end at 4074 for 4099 elements, so the last one, 4098, is added to cover the
    // partial group.
    sample.push_back(c.elements - 1);
    sample.push_back(c.elements / 3);
    float worst = 0;
    for (const std::uint32_t i : sample) {
        const auto expected = referenceElement(i, c.iterations);
        for (int k = 0; k < 4; ++k) {
            const float got = values[std::size_t{i} * 4 + k];
            worst = std::max(worst, std::abs(got - expected[k]));
            ASSERT_NEAR(got, expected[k], c.tolerance) << "element " << i << " component " << k;
        }
    }
    // Reached only when every sample is within tolerance; it puts the margin in the test report.
    RecordProperty("worstDifference", std::to_string(worst));
}

// Differences build up as each iteration feeds the next, so the tolerance widens from 1e-5 for one
// iteration to 1e-2 for the full count. Both sizes are prime, which keeps ordinary group widths
// from dividing them.
INSTANTIATE_TEST_SUITE_P(Sizes, MetalComputeDispatch,
                         ::testing::Values(DispatchCase{4099, 1, 1e-5f}, DispatchCase{4099, 8, 2e-5f},
                                           DispatchCase{4099, 8, 2e-5f, true},
                                           DispatchCase{2053, detail::metalComputeIterations, 1e-2f}));

// The whole outcome of a run of one dispatch: its fields, the credited operations and the checksum
// of elements 0 (x), count / 3 (y) and the last (z).
TEST(MetalComputeRun, OneDispatchGivesTheFullOutcome) {
    constexpr std::uint32_t elements = 3000;
    const BenchmarkOutcome outcome = runMetalCompute(neverStopped(), 0.0, elements);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    ASSERT_TRUE(outcome.secondary);
    EXPECT_EQ(*outcome.secondary, (MeasurementLine{"Dispatches", "1", ""}));
    EXPECT_EQ(outcome.primary.label, "Compute");
    EXPECT_EQ(outcome.primary.unit, "GFLOPS");
    // 320 iterations of 42 operations per element: 3000 elements make 40,320,000 operations, so a
    // run of 0.01 s would give 4.032 GFLOPS and a score of 483.84.
    const double gflops = elements * 320.0 * 42.0 / outcome.duration / 1e9;
    EXPECT_DOUBLE_EQ(outcome.score, gflops * 120.0);
    EXPECT_EQ(outcome.primary.value, format(gflops, 2));

    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        outcome.detail, match,
        std::regex(R"(Sustained Vulkan compute kernel over 3000 float4 values, checksum (-?\d+\.\d{3})\.)")))
        << outcome.detail;
    const auto x = referenceElement(0, 320)[0];
    const auto y = referenceElement(elements / 3, 320)[1];
    const auto z = referenceElement(elements - 1, 320)[2];
    // Three components, each allowed the 1e-2 of the full-length dispatch test, add up to 0.03.
    EXPECT_NEAR(std::stod(match[1]), static_cast<double>(x + y + z), 0.03);
}

// The slice scales by 0.05 s over the time the last one took: 4096 elements in 0.025 s give 8192.
TEST(DispatchSlices, ScaleTowardsTheSliceTimeInWholeGroups) {
    const auto nextMetalComputeSlice = gpu::nextDispatchSlice;
    EXPECT_EQ(nextMetalComputeSlice(4096, 0.05, 64, 1 << 21), 4096u);
    EXPECT_EQ(nextMetalComputeSlice(4096, 0.025, 64, 1 << 21), 8192u);
    EXPECT_EQ(nextMetalComputeSlice(4096, 0.0, 64, 1 << 21), 16384u) << "at most fourfold";
    // The buffer's end may cut a group short: 10000 is not a multiple of 64 and is still returned
    // whole.
    EXPECT_EQ(nextMetalComputeSlice(4096, 0.0, 64, 10000), 10000u) << "never beyond the buffer";
    EXPECT_EQ(nextMetalComputeSlice(4096, 3.0, 64, 1 << 21), 1024u) << "at most a quarter";
    EXPECT_EQ(nextMetalComputeSlice(64, 9.0, 64, 1 << 21), 64u) << "at least one group";
    EXPECT_EQ(nextMetalComputeSlice(1000, 0.05, 64, 1 << 21), 960u) << "whole groups";
}

TEST(MetalComputeRun, RunsUntilTheTargetTimeAndCreditsEveryDispatch) {
    // Long enough for several dispatches however slow this machine is today. A loaded machine can
    // stall one dispatch past the whole target, so a one-dispatch run is retried a few times.
    double mostDispatches = 0;
    for (int attempt = 0; attempt < 5 && mostDispatches < 2; ++attempt) {
        const double single = runMetalCompute(neverStopped(), 0.0, 512).duration;
        // Three times a measured single dispatch leaves room for several: 0.02 s gives the 0.25 s
        // floor, 0.2 s gives 0.6 s.
        const double target = std::max(gpu::sanitizedBuild() ? 0.1 : 0.25, 3 * single);
        const BenchmarkOutcome outcome = runMetalCompute(neverStopped(), target, 512);
        ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
        EXPECT_GE(outcome.duration, target);
        const double dispatches = std::stod(outcome.secondary->value);
        EXPECT_DOUBLE_EQ(outcome.score, dispatches * 512 * 320.0 * 42.0 / outcome.duration / 1e9 * 120.0);
        mostDispatches = std::max(mostDispatches, dispatches);
    }
    EXPECT_GE(mostDispatches, 2);
}

TEST(MetalComputeRun, ACompileErrorFailsWithTheCompilersMessage) {
    constexpr std::string_view broken = "#version 450\nvoid main() { undeclared_name; }";
    // Compiling the same text directly supplies the expected message, so the test does not depend
    // on the compiler's wording. Stage and entry name have to match those the benchmark passes.
    const auto message = gpu::compileGlsl(broken, gpu::ShaderStage::compute, "tally_compute");
    ASSERT_FALSE(message);
    const BenchmarkOutcome outcome = detail::runMetalComputeWith(neverStopped(), broken, 0.0, 64, 1);
    EXPECT_EQ(outcome, BenchmarkOutcome::failed("Metal compute failed: " + message.error()));
}

TEST(MetalComputeRun, AShaderWithoutTheKernelFailsAsNotFound) {
    // Valid GLSL without tally_compute, so the failure comes from the kernel lookup and not from
    // compilation.
    constexpr std::string_view other = "#version 450\nlayout(local_size_x_id = 0) in;\nvoid main() {}";
    EXPECT_EQ(detail::runMetalComputeWith(neverStopped(), other, 0.0, 64, 1),
              BenchmarkOutcome::failed("Vulkan compute kernel was not found."));
}

TEST(MetalComputeRun, NoLoaderIsSkipped) {
    // The shader is the real one, so only the loader name stands in the way; the result must be
    // skipped, not failed, despite the 60 s target.
    EXPECT_EQ(detail::runMetalComputeWith(neverStopped(), gpu::computeShaderText, 60.0, 64, 320,
                                          "libtallyforge-no-such-vulkan-loader.so.1"),
              BenchmarkOutcome::skipped("No Vulkan device is available on this machine."));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
