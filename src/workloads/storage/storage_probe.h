#pragma once

#include <cstdint>
#include <functional>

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

inline void notify(const StorageProbe& probe, StorageCheckpoint checkpoint, std::int64_t count = 0) {
    if (probe) probe(checkpoint, count);
}

}  // namespace tallyforge
