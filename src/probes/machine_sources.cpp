// The facts of this machine, as the snapshot reads them outside tests.

#include <unistd.h>

#include "platform/processors.h"
#include "probes/system_snapshot.h"

namespace tallyforge::SystemSnapshot {

Sources machineSources() {
    Sources sources;
    sources.physicalMemoryBytes = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                         : std::uint64_t{0};
    };
    sources.processorCount = [] { return activeProcessorCount(); };
    // The GPU device layer's default device name goes here; until it is wired the row reads
    // "Unavailable".
    sources.gpuName = nullptr;
    return sources;
}

}  // namespace tallyforge::SystemSnapshot
