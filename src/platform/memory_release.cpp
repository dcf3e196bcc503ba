#include "platform/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tallyforge {

void returnFreeMemoryToSystem() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);  // every arena, not only the main one
#endif
}

void keepLargeBlocksMapped() noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // its default, now fixed
#endif
}

void releaseReadOnlyPages(const void* data, std::size_t size) noexcept {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size) / page * page;
    // The whole pages inside the range, found by address arithmetic.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace tallyforge
