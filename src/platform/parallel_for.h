#pragma once

#include <cstdint>
#include <functional>

namespace tallyforge {

// Runs body(0) .. body(count - 1) concurrently on up to activeProcessorCount() threads and
// returns when all have finished. Each iteration must write only its own slot of any shared
// result. Every iteration is its own task, so coarse iterations spread over all threads.
void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& body);

// The same with an explicit thread count (at least 1), for scaling measurements.
void parallelFor(std::int64_t count, int threads, const std::function<void(std::int64_t)>& body);

// As parallelFor on `threads` threads, and each call also gets the slot of the thread running it,
// 0 .. threads-1. Two iterations running at once never share a slot, so per-thread scratch
// (a working copy, a digest context) can live in an array indexed by it.
void parallelForWithSlots(std::int64_t count, int threads,
                          const std::function<void(std::int64_t index, int slot)>& body);

}  // namespace tallyforge
