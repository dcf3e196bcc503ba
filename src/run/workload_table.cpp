#include "run/workload_table.h"

namespace tallyforge {

WorkloadTable::WorkloadTable() {
    for (auto& row : rows_) row = [](std::stop_token) { return notAvailable(); };
}

WorkloadTable& WorkloadTable::set(BenchmarkID id, Workload workload) {
    rows_[static_cast<std::size_t>(id)] = std::move(workload);
    return *this;
}

BenchmarkOutcome WorkloadTable::notAvailable() {
    return BenchmarkOutcome::skipped("Not available in this build.");
}

}  // namespace tallyforge
