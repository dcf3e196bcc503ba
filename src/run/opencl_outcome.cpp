#include "run/opencl_outcome.h"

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

}  // namespace tallyforge
