/*
 * Measures how many synthetic RAW frames per second the GPU decodes and turns the rate into a
 * benchmark score. Preparation builds the device, the pipeline and both buffers and fills the
 * input once; the run then decodes that same input again and again in slices. The output stays in
 * GPU-private memory, so checking a frame means copying it into a shared buffer first. A mismatch
 * or a failed copy is kept in locals that the check callback shares with the code after the run,
 * where it takes precedence over the run's own result.
 */
#include "workloads/gpu/raw_metal_decode.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "model/text_rules.h"
#include "platform/unit_timings.h"
#include "workloads/gpu/benchmark_kernel.h"
#include "workloads/gpu/raw_metal_decode_check.h"
#include "workloads/gpu/raw_metal_decode_internal.h"
#include "workloads/gpu/shader_texts.h"
#include "workloads/gpu/sliced_dispatch.h"

namespace tallyforge::BenchmarkRunner {
namespace detail {
namespace {

constexpr const char* unavailable = "No Vulkan device is available on this machine.";
constexpr const char* failurePrefix = "RAW Metal failed: ";
constexpr const char* functionName = "raw_decode";
constexpr const char* buffersRefused = "Vulkan could not allocate RAW buffers.";
constexpr const char* stoppedText = "RAW Metal decode was stopped before a frame completed.";

}  // namespace

// A fixed function of the index, so the processor's check can regenerate any sample without
// reading the input buffer. The product may wrap in 32 bits and the cast keeps the low 16. Index 1
// gives 0x0101 ^ 0x4A5B = 0x4B5A; index 32 gives 0x2020 ^ 0x4A5A = 0x6A7A.
std::uint16_t rawSyntheticSample(std::uint32_t index) {
    return static_cast<std::uint16_t>((index * 257u) ^ ((index >> 5) ^ 0x4A5Bu));
}

Expected<RawDecodeSetup, BenchmarkOutcome> prepareRawDecode(std::string_view shaderText, std::uint32_t width,
                                                            std::uint32_t height, const char* loaderName) {
    auto kernel = gpu::prepareBenchmarkKernel(
        shaderText, functionName, {.storageBuffers = 2, .pushConstantBytes = 2 * sizeof(std::uint32_t)},
        {unavailable, failurePrefix, "RAW Metal kernel was not found."}, loaderName);
    // The kernel helper's error already is a finished outcome, skipped or failed, and is passed on
    // as it stands.
    if (!kernel) return unexpected(std::move(kernel.error()));
    auto& [device, pipeline] = *kernel;

    // The shader's ids and sizes are 32-bit; a larger frame cannot be addressed.
    const std::uint64_t count = std::uint64_t{width} * height;
    // The product was widened to 64 bits first: 65536 x 65536 would wrap to 0 in 32 bits. The
    // upper limit also lets the 32-bit loop counter below reach count and end, and lets later code
    // multiply width by height in 32 bits.
    if (count == 0 || count > std::numeric_limits<std::uint32_t>::max()) {
        return unexpected(BenchmarkOutcome::failed(buffersRefused));
    }
    // The shader reads samples in 32-bit pairs, so the input holds whole words.
    auto input = device.makeBuffer((count * sizeof(std::uint16_t) + 3) / 4 * 4, gpu::MemoryKind::shared);
    if (!input) return unexpected(BenchmarkOutcome::failed(buffersRefused));
    auto output = device.makeBuffer(count * sizeof(std::uint32_t), gpu::MemoryKind::gpuPrivate);
    if (!output) return unexpected(BenchmarkOutcome::failed(buffersRefused));

    auto* samples = static_cast<std::uint16_t*>(input->contents());
    for (std::uint32_t i = 0; i < count; ++i) samples[i] = rawSyntheticSample(i);
    // This write stays inside the buffer because its length was rounded up: 3 samples take 6
    // bytes, the buffer holds 8, and index 3 is the spare half.
    if (count % 2 != 0) samples[count] = 0;  // the unused half of the last word

    // Ownership of the device, the pipeline and the buffers passes to the setup, so the local
    // names must not be used after this.
    return RawDecodeSetup{
        std::move(device), std::move(pipeline), std::move(*input), std::move(*output), width, height};
}

void encodeRawDecodeFrame(gpu::ComputeEncoder& encoder, RawDecodeSetup& setup) {
    encodeRawDecodeFrame(encoder, setup, 0, setup.width * setup.height);
}

void encodeRawDecodeFrame(gpu::ComputeEncoder& encoder, RawDecodeSetup& setup, std::uint32_t first,
                          std::uint32_t threads) {
    // Each slice carries the size of the whole frame, not of the slice. The two values fill
    // exactly the push constant bytes declared when the kernel was prepared; a change to one needs
    // the same change to the other.
    const std::array<std::uint32_t, 2> size{setup.width, setup.height};
    encoder.setPipeline(setup.pipeline);
    encoder.setBuffer(setup.input, 0);
    encoder.setBuffer(setup.output, 1);
    encoder.setBytes(size.data(), sizeof size);
    encoder.dispatchThreads(first, threads);
}

BenchmarkOutcome runRawMetalDecodeWith(std::stop_token stop, std::string_view shaderText,
                                       double targetSeconds, std::uint32_t width, std::uint32_t height,
                                       const char* loaderName,
                                       const std::function<void(std::int64_t slices)>& afterSlice,
                                       const WorkCheck& check) {
    auto setup = prepareRawDecode(shaderText, width, height, loaderName);
    if (!setup) return setup.error();

    // The decoded frame lives in GPU-private memory: the check copies it into a shared buffer.
    const std::uint64_t pixels = std::uint64_t{setup->width} * setup->height;
    // Allocated before the run, so a lack of memory ends the benchmark before any frame is
    // decoded.
    auto readback = setup->device.makeBuffer(pixels * sizeof(std::uint32_t), gpu::MemoryKind::shared);
    if (!readback) return BenchmarkOutcome::failed(buffersRefused);
    std::optional<AnswerMismatch> mismatch;
    std::optional<std::string> checkFailure;
    // The last decoded frame, copied back, against the processor's sample; `unit` numbers it for
    // the test seam. False when it differs or could not be copied.
    const auto checkedFrame = [&](std::int64_t unit) {
        const CheckTimer timer(check.cost);
        auto commands = setup->device.makeCommandBuffer();
        if (!commands) {
            checkFailure = commands.error().text();
            return false;
        }
        commands->computeEncoder().copyBuffer(setup->output, *readback, pixels * sizeof(std::uint32_t));
        // The shared buffer may be read only after this wait has succeeded; before it, the copy
        // may not have happened yet.
        if (auto done = commands->commitAndWait(); !done) {
            checkFailure = done.error().text();
            return false;
        }
        const std::span<std::uint32_t> frame(static_cast<std::uint32_t*>(readback->contents()), pixels);
        // Pixel 0 is the first one the sample check compares, and the flip moves its blue by 128
        // levels where 1 is allowed, for instance 0x10 to 0x90. A corrupted unit therefore cannot
        // slip between the sampled pixels.
        if (check.corrupts(unit)) frame[0] ^= 1U << 7;  // the top bit of pixel 0's blue channel
        if (auto answer = checkRawMetalDecodeSample(frame, setup->width, setup->height); !answer) {
            mismatch = answer.error();
            return false;
        }
        return true;
    };
    const auto checkOutcome = [&] {
        // A wrong pixel is worded as a mismatch, while a copy that could not be made is worded as
        // a failure of the benchmark.
        if (mismatch)
            return BenchmarkOutcome::failed(mismatchText(BenchmarkID::rawMetalDecode, *mismatch, check.loop));
        return BenchmarkOutcome::failed(failurePrefix + checkFailure.value_or("the check failed"));
    };

    // A frame is decoded in slices of pixels, the stop looked at before each; a frame counts once
    // its last slice is done.
    // Every whole frame's time, for the pass's p50 / p99; opened before the span.
    LatencyHistogram* const frameTimes = openUnitTiming("frame", UnitTimingKind::frame);
    const gpu::SlicedRun run = gpu::runSlicedDispatches(
        std::move(stop), targetSeconds,
        {.device = &setup->device,
         .invocations = setup->width * setup->height,
         .groupWidth = setup->pipeline.threadgroupWidth(),
         .encode = [&](gpu::ComputeEncoder& encoder, std::uint32_t first,
                       std::uint32_t threads) { encodeRawDecodeFrame(encoder, *setup, first, threads); },
         .afterSlice = afterSlice,
         .afterDispatch = check.verifyEveryUnit ? std::function<bool(std::int64_t)>([&](std::int64_t frames) {
             // Turns the running count into a number from zero, so the first frame is unit 0. When
             // not every unit is verified the callback is null, and the one check after the run
             // also uses unit 0.
             return checkedFrame(frames - 1);
         })
                                                : nullptr,
         .dispatchTimes = frameTimes});
    // Looked at before the run's own result, so a wrong frame is reported as such even if the run
    // was also stopped or failed.
    if (mismatch || checkFailure) return checkOutcome();
    // A stop after at least one whole frame is no failure here: the frames finished so far are
    // scored.
    if (run.stopped && run.dispatches == 0) return BenchmarkOutcome::failed(stoppedText);
    if (run.failure) return BenchmarkOutcome::failed(failurePrefix + *run.failure);
    // Outside the span: the last frame decoded, still in the output buffer.
    if (!check.verifyEveryUnit && !check.skipForBench && !checkedFrame(0)) return checkOutcome();
    const std::int64_t frames = run.dispatches;
    const double duration = run.duration;
    const double fps = static_cast<double>(frames) / duration;

    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    // For example, 36 frames in 18 seconds are 2 FPS and score 4500.
    outcome.score = fps * rawMetalDecodeScoreMultiplier;
    outcome.primary = {"Decode", format(fps, 2), "FPS"};
    outcome.secondary = MeasurementLine{"Frame", "8K", "RAW"};
    outcome.duration = duration;
    outcome.detail = "Synthetic RAW decode on Vulkan: 8K 16-bit Bayer, demosaic, and GPU color transform.";
    return outcome;
}

}  // namespace detail

BenchmarkOutcome runRawMetalDecode(std::stop_token stop, double targetSeconds, std::uint32_t width,
                                   std::uint32_t height, const WorkCheck& check) {
    return detail::runRawMetalDecodeWith(std::move(stop), gpu::rawDecodeShaderText, targetSeconds, width,
                                         height, gpu::systemVulkanLoader, {}, check);
}

}  // namespace tallyforge::BenchmarkRunner
