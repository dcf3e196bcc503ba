#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/storage_probe.h"

namespace tallyforge::BenchmarkRunner {

struct SSDRealSpeedOptions {
    // Absent: chosen from the free space of the scratch directory's volume (diskSpeedFileSize).
    std::optional<std::int64_t> fileSize;
    std::int64_t blockSize = kSequentialBlockSize;    // request size and buffer size
    double targetSeconds = kSequentialTargetSeconds;  // per series
    // Where the scratch directory goes; absent: the user's temporary directory.
    std::optional<std::filesystem::path> temporaryDirectory;
    StorageProbe probe;  // wroteUnit / readUnit after every pass, with the passes so far
    StorageClock clock;  // every pass's start and end stamps
    TestFileProbe testFileWritten;
    StorageProbe blockProbe;  // wroteBlock / readBlock after every request, with the pass's bytes
    // The read-back's loop (named in a difference), its cost sink, and for benches the choice to
    // skip it; a storage test has no units to check inside its timing nor a bit to flip.
    WorkCheck check;
};

// "SSD Real Speed": sequential write and read series on one file with the page cache bypassed
// where the file system allows it. Cancellation is looked at before every request; before or
// during the write series it ends the test with a failed outcome "SSD real speed test was
// cancelled."; during the read series it only shortens it, a pass cut short not counting (with
// no read pass complete it is the cancelled outcome too). Unless stopped, the whole file is then
// read back untimed and compared with what was written, a difference failing the test with its
// offset. Never throws; the buffer is freed and
// the scratch directory gone when it returns.
BenchmarkOutcome runSSDRealSpeed(std::stop_token stop, const SSDRealSpeedOptions& options = {});

}  // namespace tallyforge::BenchmarkRunner
