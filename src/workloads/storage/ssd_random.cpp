#include "workloads/storage/ssd_random.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/text_rules.h"
#include "platform/aligned_buffer.h"
#include "platform/clock.h"
#include "platform/counters_board.h"
#include "platform/file_handle.h"
#include "platform/solo_span.h"
#include "platform/unit_timings.h"
#include "workloads/storage/read_back_check.h"
#include "workloads/storage/stoppable_sync.h"
#include "workloads/storage/storage_outcomes.h"
#include "workloads/storage/storage_workspace.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::string_view kFailurePrefix = "Random SSD test failed: ";
constexpr double kScoreFactor = 0.125;

double seconds(std::uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

constexpr std::string_view kCancelled = "Random SSD test was cancelled.";

// The untimed fill: fileSize bytes of the pattern, made durable and closed. A stop between
// blocks ends it early (true in `stopped`), unsynchronized: the file is about to be removed.
Expected<void, PosixError> prefill(const std::stop_token& stop, const std::filesystem::path& file,
                                   std::int64_t fileSize, std::int64_t blockSize, bool& stopped) {
    // Keeps the block between one byte and the file size: a 1 MiB file with 8 MiB blocks allocates
    // only 1 MiB, and a block size of 0 becomes 1 so that the loop advances. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow.
    const std::int64_t length = std::clamp<std::int64_t>(blockSize, 1, std::max<std::int64_t>(fileSize, 1));
    auto block = AlignedBuffer::allocate(static_cast<std::size_t>(length), 4096);
    if (!block) return unexpected(makePosixError("allocate the fill block", block.error()));
    fillTestPattern(block->span(), kSequentialPattern);

    createEmptyFile(file);
    auto handle = FileHandle::openForWriting(file);
    if (!handle) return unexpected(std::move(handle.error()));
    for (std::int64_t written = 0; written < fileSize;) {
        if (stop.stop_requested()) {
            // A stop is reported as success with the flag set, so the caller has to test the flag
            // as well as the result.
            stopped = true;
            return {};
        }
        const std::int64_t chunk = std::min(fileSize - written, length);
        auto done = handle->writeAll(block->span().first(static_cast<std::size_t>(chunk)));
        if (!done) return done;
        written += chunk;
    }
    // Three results are possible: an error fails the fill, false means a stop came first, and true
    // lets the fill finish.
    auto synced = synchronizeUnlessStopped(handle->descriptor(), fileSize, stop);
    if (!synced) return unexpected(std::move(synced.error()));
    if (!*synced) {
        stopped = true;
        return {};
    }
    // Here a failed close does fail the fill, unlike in the timed phases.
    return handle->close();
}

// The timed phases share the offset generator; each opens and closes its own handle, and a
// failure to close is not an error (nothing written is lost by it after the synchronization).
// Every access is timed by one clock read after it, the one before it being the previous
// access's (or the phase's first, after the open): seek and transfer alike, as a positioned
// read or write would be. A write phase's closing sync is no write's latency.
Expected<void, PosixError> readPhase(const std::filesystem::path& file, RandomOffsets& offsets,
                                     std::span<std::byte> scratch, CounterPen& pen,
                                     LatencyHistogram* latencies) {
    auto handle = FileHandle::openForReading(file);
    if (!handle) return unexpected(std::move(handle.error()));
    std::uint64_t before = monotonicNanoseconds();
    for (std::int64_t i = 0; i < kRandomReadsPerPhase; ++i) {
        if (auto moved = handle->seek(offsets.next()); !moved) return moved;
        if (auto got = handle->readUpTo(scratch); !got) return unexpected(std::move(got.error()));
        const std::uint64_t after = monotonicNanoseconds();
        if (latencies != nullptr) latencies->record(after - before);
        before = after;
        pen.itemCounted();
    }
    (void)handle->close();
    return {};
}

Expected<void, PosixError> writePhase(const std::filesystem::path& file, RandomOffsets& offsets,
                                      std::span<const std::byte> block, CounterPen& pen,
                                      LatencyHistogram* latencies) {
    auto handle = FileHandle::openForWriting(file);
    if (!handle) return unexpected(std::move(handle.error()));
    std::uint64_t before = monotonicNanoseconds();
    for (std::int64_t i = 0; i < kRandomWritesPerPhase; ++i) {
        if (auto moved = handle->seek(offsets.next()); !moved) return moved;
        if (auto done = handle->writeAll(block); !done) return done;
        const std::uint64_t after = monotonicNanoseconds();
        if (latencies != nullptr) latencies->record(after - before);
        before = after;
        pen.itemCounted();
    }
    if (auto synced = handle->synchronize(); !synced) return synced;
    (void)handle->close();
    return {};
}

}  // namespace

BenchmarkOutcome runSSDRandom(std::stop_token stop, const SSDRandomOptions& options) {
    auto scratch = options.temporaryDirectory ? makeTemporaryDirectory(*options.temporaryDirectory)
                                              : makeTemporaryDirectory();
    if (!scratch) return storageFailure(kFailurePrefix, scratch.error().description);
    notify(options.probe, StorageCheckpoint::scratchCreated);

    const std::filesystem::path file = scratch->path() / "random.bin";
    std::vector<std::byte> writeBlock(kRandomAccessSize);
    std::vector<std::byte> readBlock(kRandomAccessSize);
    fillTestPattern(writeBlock, kSequentialPattern);

    bool stopped = false;
    if (auto filled = prefill(stop, file, options.fileSize, options.prefillBlockSize, stopped); !filled) {
        return storageFailure(kFailurePrefix, filled.error().description);
    }
    // Stopped before any access was timed: there is nothing to report.
    if (stopped) return BenchmarkOutcome::failed(std::string(kCancelled));
    if (options.testFileWritten) options.testFileWritten(file);

    // Every access counts on the pass's board, so a timeline shows the accesses per second, and
    // its latency goes into the pass's read or write series (opened here, before the span).
    LatencyHistogram* const readLatencies = openUnitTiming("read", UnitTimingKind::latency);
    LatencyHistogram* const writeLatencies = openUnitTiming("write", UnitTimingKind::latency);
    SoloSpan span;  // ends the board's span on every way out of the timed loop
    CounterPen& pen = span.pen();
    const std::uint64_t start = monotonicNanoseconds();
    span.began(seconds(start));
    RandomOffsets offsets(options.fileSize);
    std::int64_t reads = 0;
    std::int64_t writes = 0;
    double readSeconds = 0;
    double writeSeconds = 0;
    while (true) {
        std::uint64_t t0 = monotonicNanoseconds();
        if (auto done = readPhase(file, offsets, readBlock, pen, readLatencies); !done) {
            return storageFailure(kFailurePrefix, done.error().description);
        }
        std::uint64_t t1 = monotonicNanoseconds();
        readSeconds += timedSeconds(t0, t1);
        reads += kRandomReadsPerPhase;
        notify(options.probe, StorageCheckpoint::readPhaseEnded, reads);

        t0 = monotonicNanoseconds();
        if (auto done = writePhase(file, offsets, writeBlock, pen, writeLatencies); !done) {
            return storageFailure(kFailurePrefix, done.error().description);
        }
        t1 = monotonicNanoseconds();
        writeSeconds += timedSeconds(t0, t1);
        writes += kRandomWritesPerPhase;
        notify(options.probe, StorageCheckpoint::writePhaseEnded, writes);

        const std::uint64_t now = monotonicNanoseconds();
        if (seconds(now) - seconds(start) >= options.targetSeconds) break;
        if (stop.stop_requested()) break;
    }
    span.ended(seconds(monotonicNanoseconds()));

    // Untimed: every 4 KiB of the file holds what the prefill or a write put there.
    if (!stop.stop_requested()) {
        std::vector<std::byte> prefillBlock(static_cast<std::size_t>(std::clamp<std::int64_t>(
            options.prefillBlockSize, 1, std::max<std::int64_t>(options.fileSize, 1))));
        fillTestPattern(prefillBlock, kSequentialPattern);
        if (auto failed = readBackFailure(BenchmarkID::ssdRandom, kFailurePrefix, options.check, [&] {
                return verifyRandomFile(file, options.fileSize, prefillBlock, writeBlock);
            })) {
            return *failed;
        }
    }

    const double readIOPS = static_cast<double>(reads) / std::max(readSeconds, 1e-6);
    const double writeIOPS = static_cast<double>(writes) / std::max(writeSeconds, 1e-6);
    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    outcome.score = (readIOPS + writeIOPS) * 0.5 * kScoreFactor;
    outcome.primary = {"Read", format(readIOPS, 0), "IOPS"};
    outcome.secondary = MeasurementLine{"Write", format(writeIOPS, 0), "IOPS"};
    outcome.duration = readSeconds + writeSeconds;
    outcome.detail =
        "Sustained random 4K access inside a " + formatBytes(options.fileSize) + " temporary file.";
    return outcome;
}

}  // namespace tallyforge::BenchmarkRunner
