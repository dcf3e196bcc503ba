#include "run/workload_table.h"

namespace tallyforge {

WorkloadTable productionWorkloads() {
    WorkloadTable table;
    return table;
}

}  // namespace tallyforge
