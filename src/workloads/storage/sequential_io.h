#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "platform/counters_board.h"
#include "platform/expected.h"
#include "platform/posix_error.h"
#include "workloads/storage/storage_probe.h"

namespace tallyforge {

// Asks the kernel to move this descriptor's data straight between the device and user memory
// (O_DIRECT). Returns whether it now does. A file system that keeps files in memory (tmpfs,
// ramfs) has no such path, whatever it answers, so there the answer is always false.
bool requestCacheBypass(int fd);

namespace BenchmarkRunner {

// One sequential write series or read series.
struct DiskSpeedPass {
    std::int64_t bytes = 0;  // moved over all completed passes
    double seconds = 0;      // timed seconds of all completed passes, each at least 1e-6
    int passes = 0;
    bool uncached = false;  // the cache bypass was granted on the descriptor
    friend bool operator==(const DiskSpeedPass&, const DiskSpeedPass&) = default;
};

inline constexpr std::int64_t kSequentialBlockSize = 64LL << 20;
inline constexpr std::size_t kSequentialBufferAlignment = 4096;
inline constexpr double kSequentialTargetSeconds = 2.0;
inline constexpr int kMaxWritePasses = 3;
inline constexpr int kMaxReadPasses = 4;

// Creates or truncates `file` and writes `fileSize` bytes into it per pass, in requests of
// `blockSize` bytes all taken from the start of `buffer` (at least blockSize bytes; 4096-aligned
// for the cache bypass, as are blockSize and fileSize), with fsync inside each timed pass.
// Passes repeat until `targetSeconds` timed seconds or kMaxWritePasses; `stop` is looked at
// before every pass, including the first, and before every request: a pass cut short by a stop
// ends the series without being counted (and without its fsync, the file being of no further
// use). The probe hears wroteUnit after each pass, the block probe wroteBlock after each request;
// `clock` stamps the start and end of each pass. `pen` (may be null) counts every byte written.
Expected<DiskSpeedPass, PosixError> performSequentialWrite(
    std::stop_token stop, const std::filesystem::path& file, std::int64_t fileSize, std::int64_t blockSize,
    const std::byte* buffer, double targetSeconds = kSequentialTargetSeconds, const StorageProbe& probe = {},
    const StorageClock& clock = {}, const StorageProbe& blockProbe = {}, CounterPen* pen = nullptr);

// Reads `file` from the start per pass, up to `fileSize` bytes in requests of at most
// `blockSize` bytes into the start of `buffer`; a shorter file ends the pass at its end.
// Passes repeat until `targetSeconds` timed seconds or kMaxReadPasses; `stop` is looked at
// before every pass and before every request, a pass cut short not being counted. The probe
// hears readUnit after each pass, the block probe readBlock after each request; `clock` stamps
// the start and end of each pass. `pen` (may be null) counts every byte read.
Expected<DiskSpeedPass, PosixError> performSequentialRead(
    std::stop_token stop, const std::filesystem::path& file, std::int64_t fileSize, std::int64_t blockSize,
    std::byte* buffer, double targetSeconds = kSequentialTargetSeconds, const StorageProbe& probe = {},
    const StorageClock& clock = {}, const StorageProbe& blockProbe = {}, CounterPen* pen = nullptr);

}  // namespace BenchmarkRunner
}  // namespace tallyforge
