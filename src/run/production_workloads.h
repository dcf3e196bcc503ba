#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/records.h"
#include "run/injected_fault.h"
#include "run/workload_table.h"

namespace tallyforge {

// The calls behind the rows whose arguments the table itself decides (the worker counts of the
// two CPU rows, the OpenCL entry's sizes), so a test can put recorders in their place. A target
// time that is absent leaves the workload its own.
struct ProductionCalls {
    std::function<BenchmarkOutcome(std::stop_token stop, int workers, BenchmarkID id, std::string name,
                                   std::optional<double> targetSeconds, const WorkCheck& check)>
        cpuWorkloadProfile;
    std::function<BenchmarkOutcome(std::stop_token stop, std::int32_t count, std::int32_t iterations,
                                   double seconds, const WorkCheck& check)>
        openCL;
    std::function<int()> activeProcessors;
};

// The real ones: runCPUWorkloadProfile, runOpenCLCompute (the stoppable OpenCL entry) and
// activeProcessorCount.
ProductionCalls productionCalls();

struct ProductionOptions {
    // When set, the timed CPU, memory and GPU compute benchmarks run this long instead of their
    // own targets; the storage tests, the OpenCL entry and GPU Visual Tour keep theirs. For tests
    // and benches of a whole app; users always run the design's targets.
    std::optional<double> targetSeconds = std::nullopt;
    // Every unit of the CPU and GPU benchmarks is checked against its known answer, inside the
    // timed span (a stability test); otherwise only work done after the span is, at no cost to
    // the score. The storage tests always read their whole file back.
    bool verifyEveryUnit = false;
    // The stability test's loop (from 1), named in a computation error's text.
    std::optional<int> loop = std::nullopt;
    ProductionCalls calls = productionCalls();
    // The runner's test seam (run/injected_fault.h): absent in every user's run.
    std::optional<InjectedFault> fault = std::nullopt;

    WorkCheck check() const { return {verifyEveryUnit, loop, std::nullopt, false, nullptr}; }
};

// The real workloads, each row returning the pass's freed memory to the system afterwards.
WorkloadTable productionWorkloads(const ProductionOptions& options);

}  // namespace tallyforge
