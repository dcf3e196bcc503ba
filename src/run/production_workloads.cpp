#include "run/production_workloads.h"

#include <optional>
#include <utility>

#include "platform/memory_release.h"
#include "platform/processors.h"
#include "run/opencl_outcome.h"
#include "run/pass_observations.h"
#include "run/stability_pass_scope.h"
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

// The row's check for the pass of `id` starting on this thread: inside a stability loop every unit
// is checked, a mismatch names the loop, the checks' time is measured, and the seam's fault, when
// it is this benchmark's in this loop, flips a bit of the first checked unit.
WorkCheck forThisPass(WorkCheck check, BenchmarkID id, const std::optional<InjectedFault>& fault) {
    if (const std::optional<int> loop = currentStabilityLoop()) {
        check.verifyEveryUnit = true;
        check.loop = *loop;
        check.cost = currentStabilityCheckCost();
        if (fault && fault->id == id && fault->loop == *loop) check.faultUnit = 0;
    }
    return check;
}

// A storage test's row: its options carry this pass's read-back check and the probe that tells
// the pass's conditions how much of the test file the page cache holds. The seam's fault changes
// a byte of the file before the conditions recorder looks at it.
template <typename Options>
Workload storageRow(BenchmarkID id, const std::optional<InjectedFault>& fault,
                    BenchmarkOutcome (*run)(std::stop_token, const Options&)) {
    return [id, fault, run](std::stop_token stop) {
        Options storage;
        storage.check = forThisPass({}, id, std::nullopt);
        storage.testFileWritten = recordTestFileResidency;
        const std::optional<int> loop = currentStabilityLoop();
        if (fault && fault->id == id && loop && fault->loop == *loop) {
            storage.testFileWritten = [](const std::filesystem::path& file) {
                (void)changeOneByteOfFile(file);
                recordTestFileResidency(file);
            };
        }
        return run(std::move(stop), storage);
    };
}

// A row whose workload takes its target time right after the stop: the options' time when one is
// given, `ownSeconds` (the workload's default) otherwise; `run` takes the stop, the seconds and
// the known-answer check.
template <typename Run>
Workload timedRow(BenchmarkID id, const ProductionOptions& options, double ownSeconds, Run run) {
    return [id, seconds = options.targetSeconds.value_or(ownSeconds), check = options.check(),
            fault = options.fault, run = std::move(run)](const std::stop_token& stop) {
        return run(stop, seconds, forThisPass(check, id, fault));
    };
}

}  // namespace

ProductionCalls productionCalls() {
    return {
        [](std::stop_token stop, int workers, BenchmarkID id, std::string name,
           std::optional<double> targetSeconds, const WorkCheck& check) {
            return BenchmarkRunner::runCPUWorkloadProfile(
                stop, workers, id, std::move(name),
                targetSeconds.value_or(BenchmarkRunner::cpuProfileTargetSeconds), check);
        },
        [](std::stop_token stop, std::int32_t count, std::int32_t iterations, double seconds,
           const WorkCheck& check) {
            return runOpenCLCompute(std::move(stop), count, iterations, seconds, check);
        },
        [] { return activeProcessorCount(); },
    };
}

WorkloadTable productionWorkloads() {
    return productionWorkloads(ProductionOptions{});
}

WorkloadTable productionWorkloads(const ProductionOptions& options) {
    namespace R = BenchmarkRunner;
    const ProductionCalls& calls = options.calls;
    const std::optional<double> seconds = options.targetSeconds;
    const WorkCheck check = options.check();
    const std::optional<InjectedFault> fault = options.fault;
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger,
              [run = calls.cpuWorkloadProfile, seconds, check, fault](std::stop_token stop) {
                  return run(std::move(stop), 1, BenchmarkID::cpuInteger, "Single-Core", seconds,
                             forThisPass(check, BenchmarkID::cpuInteger, fault));
              });
    table.set(BenchmarkID::cpuFloating,
              [run = calls.cpuWorkloadProfile, activeProcessors = calls.activeProcessors, seconds, check,
               fault](std::stop_token stop) {
                  const int active = activeProcessors();
                  return run(std::move(stop), active < 2 ? 1 : active, BenchmarkID::cpuFloating, "Multi-Core",
                             seconds, forThisPass(check, BenchmarkID::cpuFloating, fault));
              });
    table.set(BenchmarkID::cpuCrypto,
              timedRow(BenchmarkID::cpuCrypto, options, R::workflowTargetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           return R::runCPUDeveloper(stop, BenchmarkID::cpuCrypto, target, c);
                       }));
    table.set(BenchmarkID::memoryStream,
              timedRow(BenchmarkID::memoryStream, options, R::memoryStreamTargetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           return R::runMemoryStream(stop, target, R::memoryStreamElements, c);
                       }));
    // Without a window presenter the tour renders off screen on the worker like any benchmark. It
    // computes no answer that could be checked: its frames are only looked at.
    table.set(BenchmarkID::metalVisual,
              [](std::stop_token stop) { return R::runVisualTourOffscreen(std::move(stop)); });
    table.set(BenchmarkID::cineTile,
              timedRow(BenchmarkID::cineTile, options, R::CineTileSettings{}.targetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           R::CineTileSettings settings;
                           settings.targetSeconds = target;
                           settings.check = c;
                           return R::runCineTile(stop, settings);
                       }));
    table.set(BenchmarkID::rawCPUDecode,
              timedRow(BenchmarkID::rawCPUDecode, options, R::RawCPUDecodeSettings{}.targetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           R::RawCPUDecodeSettings settings;
                           settings.targetSeconds = target;
                           settings.check = c;
                           return R::runRawCPUDecode(stop, settings);
                       }));
    table.set(BenchmarkID::metalCompute,
              timedRow(BenchmarkID::metalCompute, options, R::metalComputeTargetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           return R::runMetalCompute(stop, target, R::metalComputeElementCount, c);
                       }));
    table.set(BenchmarkID::rawMetalDecode,
              timedRow(BenchmarkID::rawMetalDecode, options, R::rawMetalDecodeTargetSeconds,
                       [](const std::stop_token& stop, double target, const WorkCheck& c) {
                           return R::runRawMetalDecode(stop, target, R::rawMetalDecodeWidth,
                                                       R::rawMetalDecodeHeight, c);
                       }));
    table.set(BenchmarkID::openCLCompute, [run = calls.openCL, check, fault](std::stop_token stop) {
        return run(std::move(stop), openCLElementCount, openCLIterations, openCLTargetSeconds,
                   forThisPass(check, BenchmarkID::openCLCompute, fault));
    });
    // The storage tests tell the pass's conditions how much of their file the page cache holds.
    table.set(BenchmarkID::ssdSequential,
              storageRow(BenchmarkID::ssdSequential, fault, &R::runSSDSequential));
    table.set(BenchmarkID::ssdRealSpeed, storageRow(BenchmarkID::ssdRealSpeed, fault, &R::runSSDRealSpeed));
    table.set(BenchmarkID::ssdRandom, storageRow(BenchmarkID::ssdRandom, std::nullopt, &R::runSSDRandom));
    for (BenchmarkID id : allBenchmarkIDs) table.set(id, returningFreeMemory(table[id]));
    return table;
}

}  // namespace tallyforge
