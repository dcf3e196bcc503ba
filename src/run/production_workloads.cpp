#include "run/production_workloads.h"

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
    return [workload = std::move(workload)](std::stop_token stop) {
        BenchmarkOutcome outcome = workload(std::move(stop));
        returnFreeMemoryToSystem();
        return outcome;
    };
}

}  // namespace

ProductionCalls productionCalls() {
    return {
        [](std::stop_token stop, int workers, BenchmarkID id, std::string name) {
            return BenchmarkRunner::runCPUWorkloadProfile(std::move(stop), workers, id, std::move(name));
        },
        [](std::stop_token stop, std::int32_t count, std::int32_t iterations, double seconds) {
            return runOpenCLCompute(std::move(stop), count, iterations, seconds);
        },
        [] { return activeProcessorCount(); },
    };
}

WorkloadTable productionWorkloads() {
    return productionWorkloads(productionCalls());
}

WorkloadTable productionWorkloads(const ProductionCalls& calls) {
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger, [run = calls.cpuWorkloadProfile](std::stop_token stop) {
        return run(std::move(stop), 1, BenchmarkID::cpuInteger, "Single-Core");
    });
    table.set(BenchmarkID::cpuFloating, [run = calls.cpuWorkloadProfile,
                                         activeProcessors = calls.activeProcessors](std::stop_token stop) {
        const int active = activeProcessors();
        return run(std::move(stop), active < 2 ? 1 : active, BenchmarkID::cpuFloating, "Multi-Core");
    });
    table.set(BenchmarkID::cpuCrypto, [](std::stop_token stop) {
        return BenchmarkRunner::runCPUDeveloper(stop, BenchmarkID::cpuCrypto);
    });
    table.set(BenchmarkID::memoryStream,
              [](std::stop_token stop) { return BenchmarkRunner::runMemoryStream(stop); });
    // Without a window presenter the tour renders off screen on the worker like any benchmark.
    table.set(BenchmarkID::metalVisual,
              [](std::stop_token stop) { return BenchmarkRunner::runVisualTourOffscreen(stop); });
    table.set(BenchmarkID::cineTile, [](std::stop_token stop) { return BenchmarkRunner::runCineTile(stop); });
    table.set(BenchmarkID::rawCPUDecode,
              [](std::stop_token stop) { return BenchmarkRunner::runRawCPUDecode(stop); });
    table.set(BenchmarkID::metalCompute,
              [](std::stop_token stop) { return BenchmarkRunner::runMetalCompute(stop); });
    table.set(BenchmarkID::rawMetalDecode,
              [](std::stop_token stop) { return BenchmarkRunner::runRawMetalDecode(stop); });
    table.set(BenchmarkID::openCLCompute, [run = calls.openCL](std::stop_token stop) {
        return run(std::move(stop), openCLElementCount, openCLIterations, openCLTargetSeconds);
    });
    // The storage tests tell the pass's conditions how much of their file the page cache holds.
    table.set(BenchmarkID::ssdSequential, [](std::stop_token stop) {
        BenchmarkRunner::SSDSequentialOptions options;
        options.testFileWritten = recordTestFileResidency;
        return BenchmarkRunner::runSSDSequential(stop, options);
    });
    table.set(BenchmarkID::ssdRealSpeed, [](std::stop_token stop) {
        BenchmarkRunner::SSDRealSpeedOptions options;
        options.testFileWritten = recordTestFileResidency;
        return BenchmarkRunner::runSSDRealSpeed(stop, options);
    });
    table.set(BenchmarkID::ssdRandom, [](std::stop_token stop) {
        BenchmarkRunner::SSDRandomOptions options;
        options.testFileWritten = recordTestFileResidency;
        return BenchmarkRunner::runSSDRandom(stop, options);
    });
    for (BenchmarkID id : allBenchmarkIDs) table.set(id, returningFreeMemory(table[id]));
    return table;
}

}  // namespace tallyforge
