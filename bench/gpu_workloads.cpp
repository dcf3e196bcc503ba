// Runs the two GPU benchmarks at their full sizes and times on the default device and prints
// their figures with the per-dispatch and per-frame times. Usage: gpu_workloads [compute|decode]
#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>

#include "workloads/gpu/device.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"

using namespace tallyforge;

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    // This first open serves only to name the device and its limits; if it fails, the program ends
    // with 1 before either benchmark starts.
    auto device = gpu::GpuDevice::openDefault();
    if (!device) {
        std::printf("no GPU device: %s\n", device.error().text().c_str());
        return 1;
    }
    // Bound by reference, so read it only before device is assigned again below.
    const auto& limits = device->computeLimits();
    std::printf("device: %s (execution width %u, group limit %u, group width %u)\n", device->name().c_str(),
                limits.threadExecutionWidth, limits.maxTotalThreadsPerThreadgroup,
                gpu::threadgroupWidth(limits));
    device = gpu::GpuDevice::openDefault();  // nothing of the probe is held during the runs

    // Nothing here requests a stop, so both runs go on until they end by themselves.
    std::stop_source source;
    if (only.empty() || only == "compute") {
        const BenchmarkOutcome outcome = BenchmarkRunner::runMetalCompute(source.get_token());
        // The dispatch count arrives as text in the secondary line. Without that line it counts as
        // 0, and the guard below prints 0.0 ms instead of dividing by zero. 300 dispatches in 15 s
        // print as 50.0 ms each.
        const double dispatches = outcome.secondary ? std::stod(outcome.secondary->value) : 0;
        std::printf("metal_compute: %s %s %s, %s dispatches in %.3f s, %.1f ms per dispatch, score %.0f\n",
                    outcome.primary.label.c_str(), outcome.primary.value.c_str(),
                    outcome.primary.unit.c_str(), outcome.secondary ? outcome.secondary->value.c_str() : "-",
                    outcome.duration, dispatches > 0 ? outcome.duration / dispatches * 1e3 : 0.0,
                    outcome.score);
        std::printf("  %s\n", outcome.detail.c_str());
    }
    if (only.empty() || only == "decode") {
        const BenchmarkOutcome outcome = BenchmarkRunner::runRawMetalDecode(source.get_token());
        // Works the frame count back from the score, so 2250 must stay equal to the decode
        // benchmark's points per frame per second. A score of 4500 over 10 s means 2 frames/s,
        // hence 20 frames at 500 ms each and, at 7680 x 4320, 66.4 MPix/s.
        const double frames = outcome.score / 2250.0 * outcome.duration;
        std::printf(
            "raw_metal_decode: %s %s %s, %.0f frames in %.3f s, %.1f ms per frame, %.1f MPix/s, score %.0f\n",
            outcome.primary.label.c_str(), outcome.primary.value.c_str(), outcome.primary.unit.c_str(),
            frames, outcome.duration, frames > 0 ? outcome.duration / frames * 1e3 : 0.0,
            frames * 7680.0 * 4320.0 / outcome.duration / 1e6, outcome.score);
        std::printf("  %s\n", outcome.detail.c_str());
    }
    return 0;
}
