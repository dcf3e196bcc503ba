#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace tallyforge {

void requireThat(bool condition, const char* area, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s: precondition failed: %s\n", area, what);
    std::abort();
}

}  // namespace tallyforge
