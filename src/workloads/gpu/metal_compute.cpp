/*
 * Runs a compute kernel over a shared buffer of four-float elements for a target time and turns
 * the dispatch count and duration into GFLOPS and a score. Setup builds the kernel and writes
 * starting values that depend only on the element index; a sliced dispatch loop then lets the
 * kernel update the same buffer in place again and again. Because each dispatch continues from the
 * previous one's results, checking an answer needs a copy of the elements taken before that
 * dispatch. The check covers either each timed dispatch or one extra dispatch afterwards, and a
 * mismatch replaces the measured result with a failed outcome.
 */
#include "workloads/gpu/metal_compute.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "workloads/gpu/benchmark_kernel.h"
#include "workloads/gpu/metal_compute_check.h"
#include "workloads/gpu/metal_compute_internal.h"
#include "workloads/gpu/shader_texts.h"
#include "workloads/gpu/sliced_dispatch.h"

namespace tallyforge::BenchmarkRunner {
namespace detail {
namespace {

constexpr const char* unavailable = "No Vulkan device is available on this machine.";
constexpr const char* failurePrefix = "Metal compute failed: ";
// Has to match the entry point in the shader text; otherwise setup ends with the "kernel was not
// found" text.
constexpr const char* functionName = "tally_compute";
constexpr const char* stoppedText = "Metal compute was stopped before a dispatch completed.";
// Elements of the dispatch run after the span for the known-answer check: a few milliseconds of
// work on a device, spread over many groups.
constexpr std::uint32_t checkedElements = 16'384;

// A bit the check must see: the top exponent bit of the element's x.
void flipOneBit(std::span<float> values) {
    // For example, 1.0f (0x3F800000) becomes infinity (0x7F800000), and 0.0f becomes 2.0f. The
    // span must hold at least one float.
    values[0] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(values[0]) ^ (1U << 30));
}

}  // namespace

// The three moduli are distinct primes, so a combination of remainders recurs only after 251 * 193
// * 137 = 6,636,691 elements, more than the default count. Index 251, for instance, has x back at
// 0 but y at 58 * 0.002 = 0.116 and z at 114 * 0.003 = 0.342.
std::array<float, 4> metalComputeInitialElement(std::uint32_t index) {
    return {static_cast<float>(index % 251) * 0.001f, static_cast<float>(index % 193) * 0.002f,
            static_cast<float>(index % 137) * 0.003f, 1.0f};
}

Expected<MetalComputeSetup, BenchmarkOutcome> prepareMetalCompute(std::string_view shaderText,
                                                                  std::uint32_t elementCount,
                                                                  const char* loaderName) {
    auto kernel = gpu::prepareBenchmarkKernel(
        shaderText, functionName, {.storageBuffers = 1, .pushConstantBytes = sizeof(std::uint32_t)},
        {unavailable, failurePrefix, "Vulkan compute kernel was not found."}, loaderName);
    if (!kernel) return unexpected(std::move(kernel.error()));
    auto& [device, pipeline] = *kernel;

    // Widened before multiplying, since elementCount * 4 in 32 bits would wrap from 2^30 elements
    // on. The default 2,097,152 elements need 33,554,432 bytes.
    const std::uint64_t bytes = std::uint64_t{elementCount} * 4 * sizeof(float);
    auto values = device.makeBuffer(bytes, gpu::MemoryKind::shared);
    if (!values) return unexpected(BenchmarkOutcome::failed("Vulkan could not allocate the buffer."));

    // Shared memory is mapped and coherent, so these plain writes need no staging copy before the
    // first dispatch.
    auto* floats = static_cast<float*>(values->contents());
    for (std::uint32_t i = 0; i < elementCount; ++i) {
        const auto element = metalComputeInitialElement(i);
        std::copy(element.begin(), element.end(), floats + std::size_t{i} * 4);
    }
    return MetalComputeSetup{std::move(device), std::move(pipeline), std::move(*values), elementCount};
}

void encodeMetalComputeDispatch(gpu::ComputeEncoder& encoder, MetalComputeSetup& setup,
                                std::uint32_t iterations) {
    encodeMetalComputeDispatch(encoder, setup, iterations, 0, setup.elementCount);
}

void encodeMetalComputeDispatch(gpu::ComputeEncoder& encoder, MetalComputeSetup& setup,
                                std::uint32_t iterations, std::uint32_t first, std::uint32_t threads) {
    // The pipeline goes first because buffers are set for the encoder's current pipeline, and a
    // new encoder has none. That is why each slice repeats all of this state.
    encoder.setPipeline(setup.pipeline);
    encoder.setBuffer(setup.values, 0);
    encoder.setBytes(&iterations, sizeof iterations);
    encoder.dispatchThreads(first, threads);
}

BenchmarkOutcome runMetalComputeWith(std::stop_token stop, std::string_view shaderText, double targetSeconds,
                                     std::uint32_t elementCount, std::uint32_t iterations,
                                     const char* loaderName,
                                     const std::function<void(std::int64_t slices)>& afterSlice,
                                     const WorkCheck& check) {
    auto setup = prepareMetalCompute(shaderText, elementCount, loaderName);
    if (!setup) return setup.error();

    const std::span<float> buffer(static_cast<float*>(setup->values.contents()),
                                  std::size_t{elementCount} * 4);
    std::optional<AnswerMismatch> mismatch;
    // Dereferences the mismatch, so it may be called only once one has been stored.
    const auto mismatchOutcome = [&] {
        return BenchmarkOutcome::failed(mismatchText(BenchmarkID::metalCompute, *mismatch, check.loop));
    };
    // Every dispatch starts from what the one before left: that copy is the next one's "before".
    std::vector<float> before;
    if (check.verifyEveryUnit) before.assign(buffer.begin(), buffer.end());
    const auto everyDispatch = [&](std::int64_t dispatches) {
        const CheckTimer timer(check.cost);
        // The index is zero-based: a count of 1 asks about unit 0, the same index the single check
        // after the span uses.
        if (check.corrupts(dispatches - 1)) flipOneBit(buffer);
        if (auto answer = checkMetalComputeSample(before, buffer, iterations); !answer) {
            mismatch = answer.error();
            return false;
        }
        // Reached only after a match. The sizes agree because the copy was first filled from the
        // whole buffer.
        std::copy(buffer.begin(), buffer.end(), before.begin());
        return true;
    };

    const gpu::SlicedRun run = gpu::runSlicedDispatches(
        std::move(stop), targetSeconds,
        {.device = &setup->device,
         .invocations = elementCount,
         .groupWidth = setup->pipeline.threadgroupWidth(),
         .encode =
             [&](gpu::ComputeEncoder& encoder, std::uint32_t first, std::uint32_t threads) {
                 encodeMetalComputeDispatch(encoder, *setup, iterations, first, threads);
             },
         .afterSlice = afterSlice,
         .afterDispatch =
             check.verifyEveryUnit ? std::function<bool(std::int64_t)>(everyDispatch) : nullptr});
    // Order matters: a wrong answer outranks a stop or a device failure, and a stop before the
    // first full dispatch outranks a failure. A stop after at least one dispatch still yields a
    // score.
    if (mismatch) return mismatchOutcome();
    if (run.stopped && run.dispatches == 0) return BenchmarkOutcome::failed(stoppedText);
    if (run.failure) return BenchmarkOutcome::failed(failurePrefix + *run.failure);
    const std::int64_t dispatches = run.dispatches;
    const double duration = run.duration;

    // The conversion to double comes first, so elements times iterations cannot wrap in 32 bits.
    const double flopsPerDispatch =
        static_cast<double>(elementCount) * iterations * metalComputeFlopsPerElementIteration;
    const double gflops =
        static_cast<double>(std::max<std::int64_t>(dispatches, 1)) * flopsPerDispatch / duration / 1e9;

    // Read before the extra checking dispatch below changes the first elements, so the checksum
    // belongs to the timed work. With the default count it adds floats 0, 2,796,201 and 8,388,606.
    const float* floats = buffer.data();
    float sum = floats[0];                                 // element 0, x
    sum += floats[std::size_t{elementCount / 3} * 4 + 1];  // element count / 3, y
    sum += floats[std::size_t{elementCount - 1} * 4 + 2];  // last element, z
    const double checksum = sum;

    // Outside the span: one more dispatch over the first elements against the processor's answer.
    if (!check.verifyEveryUnit && !check.skipForBench) {
        const std::uint32_t checked = std::min(elementCount, checkedElements);
        const std::span<float> sample = buffer.first(std::size_t{checked} * 4);
        // The kernel overwrites its input, so the starting values must be saved before the
        // dispatch is submitted.
        before.assign(sample.begin(), sample.end());
        auto commands = setup->device.makeCommandBuffer();
        if (!commands) return BenchmarkOutcome::failed(failurePrefix + commands.error().text());
        auto encoder = commands->computeEncoder();
        encodeMetalComputeDispatch(encoder, *setup, iterations, 0, checked);
        // The wait must finish before the sample is read, as only then are the device's writes
        // visible through the mapped span.
        if (auto done = commands->commitAndWait(); !done)
            return BenchmarkOutcome::failed(failurePrefix + done.error().text());
        if (check.corrupts(0)) flipOneBit(sample);
        if (auto answer = checkMetalComputeSample(before, sample, iterations); !answer) {
            mismatch = answer.error();
            return mismatchOutcome();
        }
    }

    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    outcome.score = gflops * metalComputeScoreMultiplier;
    outcome.primary = {"Compute", format(gflops, 2), "GFLOPS"};
    outcome.secondary = MeasurementLine{"Dispatches", std::to_string(dispatches), ""};
    // Comes from the timed run alone, so the checking dispatch adds nothing to it.
    outcome.duration = duration;
    outcome.detail = "Sustained Vulkan compute kernel over " + std::to_string(elementCount) +
                     " float4 values, checksum " + format(checksum, 3) + ".";
    return outcome;
}

}  // namespace detail

BenchmarkOutcome runMetalCompute(std::stop_token stop, double targetSeconds, std::uint32_t elementCount,
                                 const WorkCheck& check) {
    return detail::runMetalComputeWith(std::move(stop), gpu::computeShaderText, targetSeconds, elementCount,
                                       detail::metalComputeIterations, gpu::systemVulkanLoader, {}, check);
}

}  // namespace tallyforge::BenchmarkRunner
