#pragma once

#include <cstddef>

namespace tallyforge {

// Hands the heap's free pages back to the system. A benchmark frees hundreds of megabytes at its
// end, and each pass runs on a new thread with heap arenas of its own; without this the freed
// memory stays with the process and its size creeps up from one run to the next. Takes some
// milliseconds; call it outside any timed span.
void returnFreeMemoryToSystem() noexcept;

// Drops this process's resident copy of the whole pages inside [data, data + size) of read-only
// data mapped from a file (embedded resources the program has finished reading); a later read
// maps them again from the page cache. Never for memory that is or may have been written.
void releaseReadOnlyPages(const void* data, std::size_t size) noexcept;

}  // namespace tallyforge
