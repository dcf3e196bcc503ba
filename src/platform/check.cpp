#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace tallyforge {

void requireThat(bool condition, const char* area, const char* what, SourceLocation where) {
    if (condition) return;
    std::fprintf(stderr, "%s: precondition failed: %s (%s:%u, %s)\n", area, what, where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name());
    std::abort();
}

}  // namespace tallyforge
