#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"
#include "workloads/storage/storage_probe.h"

namespace tallyforge::BenchmarkRunner {

struct SSDSequentialOptions {
    std::int64_t fileSize = 1LL << 30;    // written as fileSize / blockSize blocks (and a rest)
    std::int64_t blockSize = 16LL << 20;  // each write and each read request
    // Where the scratch directory goes; absent: the user's temporary directory.
    std::optional<std::filesystem::path> temporaryDirectory;
    StorageProbe probe;  // wroteUnit / readUnit after every block, with the bytes so far
    StorageClock clock;  // the phases' start and end stamps
    TestFileProbe testFileWritten;
    // The read-back's loop (named in a difference), its cost sink, and for benches the choice to
    // skip it; a storage test has no units to check inside its timing nor a bit to flip.
    WorkCheck check;
};

// "SSD Sequential": writes a file through the page cache in large blocks, makes it durable, reads
// it back and reports both rates. Cancellation is looked at before every block and once between
// the phases; during the write phase or between phases it ends the test with a failed outcome
// "SSD sequential test was cancelled.", during the read phase it only shortens the read.
// Unless stopped, the whole file is then read back untimed and compared with what was written; a
// difference fails the test with its offset ("SSD Sequential: the data read back at offset ...
// differs from what was written"). Never throws; the scratch directory is gone when it returns.
BenchmarkOutcome runSSDSequential(std::stop_token stop, const SSDSequentialOptions& options = {});

}  // namespace tallyforge::BenchmarkRunner
