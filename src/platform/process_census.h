#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallyforge {

// What this process holds at one moment, read from /proc/self: a soak run compares these after
// every run to show that nothing accumulates.
struct ProcessCensus {
    int fileDescriptors = 0;
    int threads = 0;  // those not already exiting
    std::int64_t residentBytes = 0;
    // The anonymous part (heap, stacks) without the pages of mapped files such as the drivers'
    // libraries, which grow as more of their code is first used.
    std::int64_t residentAnonymousBytes = 0;
    std::optional<long> vulkanObjects = std::nullopt;  // only in builds that count live driver objects
    std::optional<long> openCLObjects = std::nullopt;
    // Whether the two hold the same descriptors, threads and driver objects (memory aside).
    bool sameHoldings(const ProcessCensus& other) const {
        return fileDescriptors == other.fileDescriptors && threads == other.threads &&
               vulkanObjects == other.vulkanObjects && openCLObjects == other.openCLObjects;
    }
};

ProcessCensus takeProcessCensus();

// Whether a line of /proc/<pid>/task/<tid>/stat shows a thread that has begun to exit (or is dead):
// it may still be listed for a moment after it was joined.
bool taskStatShowsExiting(std::string_view stat);

}  // namespace tallyforge
