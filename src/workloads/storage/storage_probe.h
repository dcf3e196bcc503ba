#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/clock.h"

namespace tallyforge {

// Points in a storage workload at which an observer is told how far it got. Tests use this to
// stop the task at an exact step; the app passes no observer. Each call happens right after the
// step it names and right before the workload looks at its cancellation flag again.
enum class StorageCheckpoint {
    scratchCreated,   // the scratch directory exists
    wroteUnit,        // one unit of the write phase is done
    writePhaseEnded,  // the write phase is over (handle closed / series returned)
    readUnit,         // one unit of the read phase is done
    readPhaseEnded,   // the read phase is over
    wroteBlock,       // one request of a sequential write pass is done
    readBlock,        // one request of a sequential read pass is done
};

// `count` is the phase's running total: bytes for SSD Sequential, passes for the sequential
// series of SSD Real Speed, operations for SSD Random (0 for scratchCreated); for wroteBlock and
// readBlock the bytes of the pass so far.
using StorageProbe = std::function<void(StorageCheckpoint checkpoint, std::int64_t count)>;

// Told the test file's path once its writes are on the device and before its reads begin,
// outside every timed span (SSD Random: after the prefill). The conditions recorder asks the
// page cache how much of the file it holds.
using TestFileProbe = std::function<void(const std::filesystem::path& file)>;

inline void notify(const StorageProbe& probe, StorageCheckpoint checkpoint, std::int64_t count = 0) {
    if (probe) probe(checkpoint, count);
}

// Where a storage workload takes the stamps of its timed spans, in monotonic nanoseconds. Tests
// script them to check the rates and scores exactly; empty: monotonicNanoseconds().
using StorageClock = std::function<std::uint64_t()>;

inline std::uint64_t stamp(const StorageClock& clock) {
    return clock ? clock() : monotonicNanoseconds();
}

}  // namespace tallyforge
