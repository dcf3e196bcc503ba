#pragma once

#include <array>
#include <functional>
#include <stop_token>

#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge {

// One pass of one benchmark: runs to completion on a background thread, polls `stop` between
// units of work and returns a complete outcome. Never touches the store.
using Workload = std::function<BenchmarkOutcome(std::stop_token stop)>;

// The store's dispatch: one row per benchmark, so adding a benchmark is adding a row.
class WorkloadTable {
public:
    // Every row starts empty; a pass of a benchmark whose row was never set fails.
    WorkloadTable() = default;

    WorkloadTable& set(BenchmarkID id, Workload workload);
    const Workload& operator[](BenchmarkID id) const { return rows_[static_cast<std::size_t>(id)]; }

private:
    std::array<Workload, benchmarkCount> rows_;
};

// The real workloads with the constants the app and the CLI always use.
WorkloadTable productionWorkloads();

}  // namespace tallyforge
