#pragma once

namespace tallyforge {

// Hands the heap's free pages back to the system. A benchmark frees hundreds of megabytes at its
// end, and each pass runs on a new thread with heap arenas of its own; without this the freed
// memory stays with the process and its size creeps up from one run to the next. Takes some
// milliseconds; call it outside any timed span.
void returnFreeMemoryToSystem() noexcept;

// Keeps every allocation of a megabyte or more in a mapping of its own, returned to the system
// when it is freed. The C library otherwise raises that limit each time such a block is freed, so
// that later buffers of up to 32 MB (the benchmarks' and the drivers' device memory) come from the
// heap arenas, where they fragment and the process grows a few megabytes with every run. Call
// once, before the first benchmark; calling it again does nothing more.
void keepLargeBuffersMapped() noexcept;

}  // namespace tallyforge
