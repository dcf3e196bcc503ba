// The facts of this machine, as the snapshot reads them outside tests.

#include <unistd.h>

#include "probes/system_snapshot.h"

namespace tallyforge::SystemSnapshot {

Sources machineSources() {
    Sources sources;
    sources.physicalMemoryBytes = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0
                   ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                   : std::uint64_t{0};
    };
    sources.processorCount = [] { return logicalProcessorCount(); };
    return sources;
}

}  // namespace tallyforge::SystemSnapshot
