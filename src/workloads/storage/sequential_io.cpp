/*
 * Measures sequential disk throughput by moving a file through one descriptor in repeated timed
 * passes. Both directions follow the same path: open, ask for the cache bypass, then rewind,
 * transfer in block-sized requests and add the completed pass to the series. Bytes, seconds and
 * the pass count are updated together after a pass ends, so a pass cut short by a stop leaves none
 * of them changed. System call failures end the series with an error, apart from interrupted
 * calls, which are retried, and a failed flush.
 */
#include "workloads/storage/sequential_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/file_descriptor.h"
#include "platform/temp_directory.h"
#include "workloads/storage/stoppable_sync.h"
#include "workloads/storage/storage_workspace.h"

namespace tallyforge {

bool requestCacheBypass(int fd) {
    if (onMemoryFilesystem(fd)) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    // F_SETFL replaces the status flags as a whole, so the current ones are fetched first and
    // kept. A refusal leaves the descriptor usable through the page cache.
    return ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

namespace BenchmarkRunner {
namespace {

// `mode` matters only when the flags include O_CREAT. On failure errno is still that of the last
// open, which the callers turn into their error.
int openRetrying(const std::filesystem::path& file, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

PosixError invalidBlockSize(std::string_view operation) {
    return makePosixError(operation, EINVAL);
}

// One chunk by as many write calls as it takes.
Expected<void, PosixError> writeChunk(int fd, const std::byte* data, std::int64_t length) {
    // write may accept fewer bytes than asked, so each call continues behind what was already
    // taken.
    std::int64_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, static_cast<std::size_t>(length - written));
        if (n < 0) {
            // Nothing was written by an interrupted call, so the same range is simply tried again.
            if (errno == EINTR) continue;
            return unexpected(posixFailure("write"));
        }
        if (n == 0) {
            errno = EIO;  // write(2) left errno alone; do not report whatever it held before
            return unexpected(posixFailure("write returned zero"));
        }
        written += n;
    }
    return {};
}

}  // namespace

Expected<DiskSpeedPass, PosixError> performSequentialWrite(
    std::stop_token stop, const std::filesystem::path& file, std::int64_t fileSize, std::int64_t blockSize,
    const std::byte* buffer, double targetSeconds, const StorageProbe& probe, const StorageClock& clock,
    const StorageProbe& blockProbe, CounterPen* pen) {
    // A block size of zero would make every chunk empty and the transfer loop endless.
    if (blockSize < 1) return unexpected(invalidBlockSize("write"));
    const FileDescriptor fd(openRetrying(file, O_RDWR | O_CREAT | O_TRUNC, 0600));
    if (!fd) return unexpected(posixFailure("open for write"));

    DiskSpeedPass series;
    series.uncached = requestCacheBypass(fd.get());
    while (!stop.stop_requested()) {
        // Emptying the file makes each pass write it anew instead of overwriting the previous
        // pass's data; this happens before the clock starts.
        if (::ftruncate(fd.get(), 0) != 0) return unexpected(posixFailure("truncate"));
        // Truncating does not move the file position. Without the seek a second pass would start
        // at the old end and leave a hole before its data.
        if (::lseek(fd.get(), 0, SEEK_SET) < 0) return unexpected(posixFailure("seek write"));
        const std::uint64_t t0 = stamp(clock);
        bool cutShort = false;
        for (std::int64_t remaining = fileSize; remaining > 0;) {
            if (stop.stop_requested()) {
                cutShort = true;
                break;
            }
            // The last chunk takes the rest: 150 MiB in blocks of 64 MiB is written as 64, 64 and
            // 22.
            const std::int64_t chunk = std::min(remaining, blockSize);
            if (auto done = writeChunk(fd.get(), buffer, chunk); !done) return unexpected(done.error());
            remaining -= chunk;
            // Counted at once, so the pen also keeps the bytes of a pass that is later cut short,
            // which `series.bytes` leaves out.
            if (pen != nullptr) pen->itemsCounted(chunk);
            notify(blockProbe, StorageCheckpoint::wroteBlock, fileSize - remaining);
        }
        if (cutShort) break;
        // Durability is part of the measured pass; a failure is not an error. With the cache
        // bypassed there is little left to flush, but where the bypass is refused a whole pass may
        // still sit in the page cache, so the flush also gives way to a stop.
        if (auto synced = synchronizeUnlessStopped(fd.get(), fileSize, stop); synced && !*synced) break;
        const std::uint64_t t1 = stamp(clock);
        series.bytes += std::max<std::int64_t>(fileSize, 0);
        series.seconds += timedSeconds(t0, t1);
        series.passes += 1;
        notify(probe, StorageCheckpoint::wroteUnit, series.passes);
        // Tested after the pass, so even a target of zero yields one pass. At a target of 2
        // seconds, passes of 1.2 seconds end the series after two.
        if (series.seconds >= targetSeconds || series.passes >= kMaxWritePasses) break;
    }
    return series;
}

Expected<DiskSpeedPass, PosixError> performSequentialRead(
    std::stop_token stop, const std::filesystem::path& file, std::int64_t fileSize, std::int64_t blockSize,
    std::byte* buffer, double targetSeconds, const StorageProbe& probe, const StorageClock& clock,
    const StorageProbe& blockProbe, CounterPen* pen) {
    if (blockSize < 1) return unexpected(invalidBlockSize("read"));
    const FileDescriptor fd(openRetrying(file, O_RDONLY));
    if (!fd) return unexpected(posixFailure("open for read"));

    DiskSpeedPass series;
    series.uncached = requestCacheBypass(fd.get());
    while (!stop.stop_requested()) {
        if (::lseek(fd.get(), 0, SEEK_SET) < 0) return unexpected(posixFailure("seek read"));
        const std::uint64_t t0 = stamp(clock);
        std::int64_t got = 0;
        bool cutShort = false;
        while (got < fileSize) {
            if (stop.stop_requested()) {
                cutShort = true;
                break;
            }
            // Every request reuses the buffer's start, and its size follows from the bytes
            // received so far, so a short read is made up by the next request.
            const auto request = static_cast<std::size_t>(std::min(fileSize - got, blockSize));
            const ssize_t n = ::read(fd.get(), buffer, request);
            if (n < 0) {
                if (errno == EINTR) continue;
                return unexpected(posixFailure("read"));
            }
            if (n == 0) break;  // the file is shorter than fileSize
            got += n;
            if (pen != nullptr) pen->itemsCounted(n);
            notify(blockProbe, StorageCheckpoint::readBlock, got);
        }
        if (cutShort) break;
        const std::uint64_t t1 = stamp(clock);
        // Adds what was really read, so a file shorter than `fileSize` does not inflate the
        // throughput.
        series.bytes += got;
        series.seconds += timedSeconds(t0, t1);
        series.passes += 1;
        notify(probe, StorageCheckpoint::readUnit, series.passes);
        // Passes of 0.4 seconds reach the limit of four at 1.6 seconds, before a target of 2.
        if (series.seconds >= targetSeconds || series.passes >= kMaxReadPasses) break;
    }
    return series;
}

}  // namespace BenchmarkRunner
}  // namespace tallyforge
