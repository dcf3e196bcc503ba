#pragma once

#include <cstddef>

namespace tallyforge {

// Hands the heap's free pages back to the system. A benchmark frees hundreds of megabytes at its
// end, and each pass runs on a new thread with heap arenas of its own; without this the freed
// memory stays with the process and its size creeps up from one run to the next. Takes some
// milliseconds; call it outside any timed span.
void returnFreeMemoryToSystem() noexcept;

// Keeps every large block (128 KiB and up) in a mapping of its own for the process's life, so a
// freed one goes back to the system whole. glibc raises its mmap threshold after the first such
// free, and later large blocks then come from the heap, where the small blocks kept between them
// pin the pages: a long history read by the History window would stay resident. Process-wide:
// call once at start-up, before any thread is started.
void keepLargeBlocksMapped() noexcept;

// Drops this process's resident copy of the whole pages inside [data, data + size) of read-only
// data mapped from a file (embedded resources the program has finished reading); a later read
// maps them again from the page cache. Never for memory that is or may have been written.
void releaseReadOnlyPages(const void* data, std::size_t size) noexcept;

}  // namespace tallyforge
