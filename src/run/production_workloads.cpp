#include "native/tallyforge_native.h"
#include "platform/processors.h"
#include "run/opencl_outcome.h"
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

}  // namespace

WorkloadTable productionWorkloads() {
    WorkloadTable table;
    table.set(BenchmarkID::cpuInteger, [](std::stop_token stop) {
        return BenchmarkRunner::runCPUWorkloadProfile(stop, 1, BenchmarkID::cpuInteger, "Single-Core");
    });
    table.set(BenchmarkID::cpuFloating, [](std::stop_token stop) {
        const int active = activeProcessorCount();
        return BenchmarkRunner::runCPUWorkloadProfile(stop, active < 2 ? 1 : active, BenchmarkID::cpuFloating,
                                                      "Multi-Core");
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
    // The OpenCL entry cannot be cancelled; a stopped run drops what it returns.
    table.set(BenchmarkID::openCLCompute, [](std::stop_token) {
        return openCLOutcome(TallyforgeRunOpenCL(openCLElementCount, openCLIterations, openCLTargetSeconds));
    });
    table.set(BenchmarkID::ssdSequential,
              [](std::stop_token stop) { return BenchmarkRunner::runSSDSequential(stop); });
    table.set(BenchmarkID::ssdRealSpeed,
              [](std::stop_token stop) { return BenchmarkRunner::runSSDRealSpeed(stop); });
    table.set(BenchmarkID::ssdRandom,
              [](std::stop_token stop) { return BenchmarkRunner::runSSDRandom(stop); });
    return table;
}

}  // namespace tallyforge
