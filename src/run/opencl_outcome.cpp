/*
 * Runs the native OpenCL entry with a stop request bridged to its integer flag, then turns the
 * status it returns into a failed, skipped or ok outcome.
 */
#include "run/opencl_outcome.h"

#include <atomic>

#include "model/known_answer.h"
#include "model/text_rules.h"

namespace tallyforge {

namespace {

constexpr std::int32_t mismatchStatus = -5;

}  // namespace

BenchmarkOutcome openCLOutcome(const TallyforgeOpenCLResult& result, std::optional<int> loop) {
    // Tested before the general non-zero case, which would otherwise report a wrong answer as
    // merely skipped.
    if (result.status == mismatchStatus) {
        return BenchmarkOutcome::failed(mismatchText(
            BenchmarkID::openCLCompute,
            AnswerMismatch::computed("a sampled element differs from the processor's beyond the tolerance"),
            loop));
    }
    if (result.status != 0) {
        return BenchmarkOutcome::skipped("OpenCL is unavailable or no compatible device was found.");
    }
    return {OutcomeStatus::ok,
            result.score,
            {"Compute", BenchmarkRunner::format(result.gflops, 2), "GFLOPS"},
            MeasurementLine{"Device", result.usedGPU > 0 ? "GPU" : "CPU", ""},
            result.seconds,
            "Sustained OpenCL kernel with fast math for optional legacy compute coverage."};
}

BenchmarkOutcome runOpenCLCompute(std::stop_token stop, std::int32_t count, std::int32_t iterations,
                                  double seconds, const WorkCheck& check) {
    // Declared before the callback so that it outlives it: the callback is destroyed first, and
    // its destructor waits for a store running on another thread.
    std::int32_t flag = 0;
    // Runs at once when the stop came first; otherwise on the thread that requests it.
    const std::stop_callback raise(stop, [&flag] { std::atomic_ref<std::int32_t>(flag).store(1); });
    // With no fault unit given, -1 is passed in its place.
    const TallyforgeOpenCLCheck checked{check.verifyEveryUnit ? 1 : 0, check.faultUnit.value_or(-1)};
    return openCLOutcome(TallyforgeRunOpenCLChecked(count, iterations, seconds, &flag, &checked), check.loop);
}

}  // namespace tallyforge
