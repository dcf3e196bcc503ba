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

}  // namespace tallyforge
