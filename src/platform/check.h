#pragma once

#include <source_location>

namespace tallyforge {

// A broken precondition is a bug of the calling code, never a fault of the machine: it prints
// "<area>: precondition failed: <what> (<file>:<line>, <function>)", the place being the caller's,
// and aborts. Machine faults are values, not checks. Always on, also in release builds.
void requireThat(bool condition, const char* area, const char* what,
                 std::source_location where = std::source_location::current());

}  // namespace tallyforge
