#pragma once

namespace tallyforge {

// A broken precondition is a bug of the calling code, never a fault of the machine: it prints
// "<area>: precondition failed: <what>" and aborts. Machine faults are values, not checks.
void requireThat(bool condition, const char* area, const char* what);

}  // namespace tallyforge
