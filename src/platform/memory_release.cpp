#include "platform/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tallyforge {

void returnFreeMemoryToSystem() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);  // every arena, not only the main one
#endif
}

void keepLargeBuffersMapped() noexcept {
#if defined(__GLIBC__)
    // Setting the threshold also turns off its adjustment.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace tallyforge
