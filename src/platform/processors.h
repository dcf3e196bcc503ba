#pragma once

namespace tallyforge {

// CPUs this process may run on (its affinity mask), so taskset and cpusets are respected.
// At least 1.
int activeProcessorCount();

}  // namespace tallyforge
