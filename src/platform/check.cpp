/*
 * Reports a failed precondition on stderr with the place passed in, then aborts, so control never
 * returns to the check.
 */
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace tallyforge {

void preconditionFailed(const char* area, const char* what, SourceLocation where) {
    std::fprintf(stderr, "%s: precondition failed: %s (%s:%u, %s)\n", area, what, where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name());
    std::abort();
}

}  // namespace tallyforge
