#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "run/workload_table.h"

namespace tallyforge {

// The calls behind the rows whose arguments the table itself decides (the worker counts of the
// two CPU rows, the OpenCL entry's sizes), so a test can put recorders in their place.
struct ProductionCalls {
    std::function<BenchmarkOutcome(std::stop_token stop, int workers, BenchmarkID id, std::string name)>
        cpuWorkloadProfile;
    std::function<BenchmarkOutcome(std::stop_token stop, std::int32_t count, std::int32_t iterations,
                                   double seconds)>
        openCL;
    std::function<int()> activeProcessors;
};

// The real ones: runCPUWorkloadProfile, runOpenCLCompute (the stoppable OpenCL entry) and
// activeProcessorCount.
ProductionCalls productionCalls();

// productionWorkloads() with `calls` behind those rows; every other row is the real workload.
WorkloadTable productionWorkloads(const ProductionCalls& calls);

}  // namespace tallyforge
