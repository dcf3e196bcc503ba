/*
 * Builds the table that maps each benchmark to the call that runs it. Rows fall into three groups:
 * the CPU profile and OpenCL rows go through replaceable calls from the options, the timed rows
 * pass on an optional target time, and the visual and storage rows run with their own settings.
 * When the rows are set, a last loop wraps them so that freed memory is returned after a pass.
 * Nothing is measured here; the work happens when a row is later called with a stop token.
 */
#include "run/production_workloads.h"

#include <optional>
#include <utility>

#include "platform/memory_release.h"
#include "platform/processors.h"
#include "run/opencl_outcome.h"
#include "run/pass_observations.h"
#include "run/workload_table.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/developer_workflow.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/cpu/raw_cpu_decode.h"
#include "workloads/gpu/metal_compute.h"
#include "workloads/gpu/raw_metal_decode.h"
#include "workloads/gpu/visual_tour.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

namespace tallyforge {
namespace {

constexpr std::int32_t openCLElementCount = 2'097'152;
constexpr std::int32_t openCLIterations = 256;
constexpr double openCLTargetSeconds = 15.0;

// The pass's freed memory goes back to the system before the next pass, outside its timing.
Workload returningFreeMemory(Workload workload) {
    // The outcome is held while memory is released, so the workload has already returned and its
    // own timing is over. If the workload throws, the release is skipped.
    return [workload = std::move(workload)](std::stop_token stop) {
        BenchmarkOutcome outcome = workload(std::move(stop));
        returnFreeMemoryToSystem();
        return outcome;
    };
}

// A row whose workload takes its target time right after the stop: the options' time when one is
// given, the workload's own default otherwise. `run` takes the stop and zero or one seconds.
template <typename Run>
Workload timedRow(std::optional<double> targetSeconds, Run run) {
    // The choice is made on each call, but both forms must compile, which is why the rows pass
    // lambdas with a parameter pack: it is empty for the default time and holds one double
    // otherwise.
    return [targetSeconds, run = std::move(run)](const std::stop_token& stop) {
        return targetSeconds ? run(stop, *targetSeconds) : run(stop);
    };
}

}  // namespace

ProductionCalls productionCalls() {
    return {
        [](std::stop_token stop, int workers, BenchmarkID id, std::string name,
           std::optional<double> targetSeconds) {
            // Two calls instead of a substituted number, so the default time stays defined in the
            // workload alone.
            return targetSeconds ? BenchmarkRunner::runCPUWorkloadProfile(stop, workers, id, std::move(name),
                                                                          *targetSeconds)
                                 : BenchmarkRunner::runCPUWorkloadProfile(stop, workers, id, std::move(name));
        },
        [](std::stop_token stop, std::int32_t count, std::int32_t iterations, double seconds) {
            return runOpenCLCompute(std::move(stop), count, iterations, seconds);
        },
        [] { return activeProcessorCount(); },
    };
}

WorkloadTable productionWorkloads() {
    return productionWorkloads(ProductionOptions{});
}

WorkloadTable productionWorkloads(const ProductionOptions& options) {
    namespace R = BenchmarkRunner;
    // Only a reference into the options, so the rows below copy the functions they need; the
    // returned table can then outlive the options.
    const ProductionCalls& calls = options.calls;
    const std::optional<double> seconds = options.targetSeconds;
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger, [run = calls.cpuWorkloadProfile, seconds](std::stop_token stop) {
        // One worker makes this the single-core row; the multi-core row uses the same call with a
        // different count and name.
        return run(std::move(stop), 1, BenchmarkID::cpuInteger, "Single-Core", seconds);
    });
    table.set(BenchmarkID::cpuFloating, [run = calls.cpuWorkloadProfile,
                                         activeProcessors = calls.activeProcessors,
                                         seconds](std::stop_token stop) {
        // Asked when the pass runs, not when the table is built, so a change in the active
        // processors is picked up by the next pass.
        const int active = activeProcessors();
        // Keeps the worker count at one or more: a reported 0 or 1 gives 1, while 8 gives 8.
        return run(std::move(stop), active < 2 ? 1 : active, BenchmarkID::cpuFloating, "Multi-Core", seconds);
    });
    table.set(BenchmarkID::cpuCrypto, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runCPUDeveloper(stop, BenchmarkID::cpuCrypto, target...);
              }));
    table.set(BenchmarkID::memoryStream, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runMemoryStream(stop, target...);
              }));
    // Without a window presenter the tour renders off screen on the worker like any benchmark.
    table.set(BenchmarkID::metalVisual,
              [](std::stop_token stop) { return R::runVisualTourOffscreen(std::move(stop)); });
    table.set(BenchmarkID::cineTile, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runCineTile(stop, target...);
              }));
    table.set(BenchmarkID::rawCPUDecode, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runRawCPUDecode(stop, target...);
              }));
    table.set(BenchmarkID::metalCompute, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runMetalCompute(stop, target...);
              }));
    table.set(BenchmarkID::rawMetalDecode, timedRow(seconds, [](const std::stop_token& stop, auto... target) {
                  return R::runRawMetalDecode(stop, target...);
              }));
    // Uses the fixed sizes and time above; the options' target time is deliberately not captured,
    // so it has no effect on this row.
    table.set(BenchmarkID::openCLCompute, [run = calls.openCL](std::stop_token stop) {
        return run(std::move(stop), openCLElementCount, openCLIterations, openCLTargetSeconds);
    });
    // The storage tests tell the pass's conditions how much of their file the page cache holds.
    table.set(BenchmarkID::ssdSequential, [](std::stop_token stop) {
        R::SSDSequentialOptions options;
        // The hook runs on the thread that calls it and writes to that thread's current
        // observations, so it records only if a PassObservationScope is active there.
        options.testFileWritten = recordTestFileResidency;
        return R::runSSDSequential(std::move(stop), options);
    });
    table.set(BenchmarkID::ssdRealSpeed, [](std::stop_token stop) {
        R::SSDRealSpeedOptions options;
        options.testFileWritten = recordTestFileResidency;
        return R::runSSDRealSpeed(std::move(stop), options);
    });
    table.set(BenchmarkID::ssdRandom, [](std::stop_token stop) {
        R::SSDRandomOptions options;
        options.testFileWritten = recordTestFileResidency;
        return R::runSSDRandom(std::move(stop), options);
    });
    // Must come after the rows are set, since setting one later would replace its wrapper. The
    // wrapper takes its workload by value, so it keeps the old row and does not call itself
    // through the table.
    for (BenchmarkID id : allBenchmarkIDs) table.set(id, returningFreeMemory(table[id]));
    return table;
}

}  // namespace tallyforge
