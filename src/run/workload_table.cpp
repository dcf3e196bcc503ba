/*
 * Fills one table slot, indexed by the benchmark's enum value, and returns the table for chaining.
 */
#include "run/workload_table.h"

namespace tallyforge {

WorkloadTable& WorkloadTable::set(BenchmarkID id, Workload workload) {
    rows_[static_cast<std::size_t>(id)] = std::move(workload);
    return *this;
}

}  // namespace tallyforge
