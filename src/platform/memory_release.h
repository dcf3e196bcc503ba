#pragma once

namespace tallyforge {

// Hands the heap's free pages back to the system. A benchmark frees hundreds of megabytes at its
// end, and each pass runs on a new thread with heap arenas of its own; without this the freed
// memory stays with the process and its size creeps up from one run to the next. Takes some
// milliseconds; call it outside any timed span.
void returnFreeMemoryToSystem() noexcept;

}  // namespace tallyforge
