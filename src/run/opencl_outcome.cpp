/*
 * Runs one OpenCL pass and turns its native result into an outcome, bridging the C++ stop token to
 * the plain integer flag that the native call takes.
 */
#include "run/opencl_outcome.h"

#include <atomic>

#include "model/text_rules.h"

namespace tallyforge {

BenchmarkOutcome openCLOutcome(const TallyforgeOpenCLResult& result) {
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
                                  double seconds) {
    // Declared before the callback so that it is destroyed after it: the callback's destructor
    // waits for a store in progress on another thread.
    std::int32_t flag = 0;
    // Runs at once when the stop came first; otherwise on the thread that requests it.
    const std::stop_callback raise(stop, [&flag] { std::atomic_ref<std::int32_t>(flag).store(1); });
    return openCLOutcome(TallyforgeRunOpenCLStoppable(count, iterations, seconds, &flag));
}

}  // namespace tallyforge
