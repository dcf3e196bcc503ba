/*
 * Writes a scratch file once in large blocks, flushes it, reads it once to its end and scores the
 * mean of the two rates. Both phase functions report the bytes they moved and treat a stop as an
 * ordinary early end, so the caller has to look at the stop token itself to tell a cut phase from
 * a full one. They share one block, which is the source of the writes, then the target of the
 * reads, and is refilled before the untimed comparison.
 */
#include "workloads/storage/ssd_sequential.h"

#include <algorithm>

#include "model/text_rules.h"
#include "platform/aligned_buffer.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/solo_span.h"
#include "workloads/storage/read_back_check.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/stoppable_sync.h"
#include "workloads/storage/storage_outcomes.h"
#include "workloads/storage/storage_workspace.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::string_view kFailurePrefix = "SSD sequential test failed: ";
constexpr std::string_view kCancelled = "SSD sequential test was cancelled.";
constexpr double kScoreFactor = 3.0;

// Opens, writes the block until fileSize bytes or a stop, synchronizes and closes.
// Returns the bytes written.
Expected<std::int64_t, PosixError> writePhase(const std::stop_token& stop, const std::filesystem::path& file,
                                              std::span<const std::byte> block, std::int64_t fileSize,
                                              const StorageProbe& probe, CounterPen& pen) {
    auto handle = FileHandle::openForWriting(file);
    if (!handle) return unexpected(std::move(handle.error()));
    std::int64_t written = 0;
    while (written < fileSize) {
        if (stop.stop_requested()) break;
        // The last block is cut to what remains: a 40 MiB file in 16 MiB blocks is written as 16,
        // 16 and 8.
        const auto chunk = static_cast<std::size_t>(
            std::min<std::int64_t>(fileSize - written, static_cast<std::int64_t>(block.size())));
        if (auto done = handle->writeAll(block.first(chunk)); !done) {
            return unexpected(std::move(done.error()));
        }
        // Advanced after the whole chunk is written, so neither the total nor the observers count
        // a block that failed.
        written += static_cast<std::int64_t>(chunk);
        pen.itemsCounted(static_cast<std::int64_t>(chunk));
        notify(probe, StorageCheckpoint::wroteUnit, written);
    }
    // A stopped test throws the file away: flushing it first would only delay the stop, by seconds
    // for a gigabyte still in the page cache.
    if (stop.stop_requested()) return written;
    // The flush belongs to the write phase and thus to its time; without it the rate would largely
    // be that of copying into the page cache.
    auto synced = synchronizeUnlessStopped(handle->descriptor(), written, stop);
    // Two levels of result: an error means the flush failed, while a value of false means a stop
    // came first.
    if (!synced) return unexpected(std::move(synced.error()));
    if (!*synced) return written;  // stopped during the flush
    // Checked because a file system may report a delayed write error as late as the close.
    if (auto closed = handle->close(); !closed) return unexpected(std::move(closed.error()));
    return written;
}

// Reads the file from the start until its end or a stop. Returns the bytes read.
Expected<std::int64_t, PosixError> readPhase(const std::stop_token& stop, const std::filesystem::path& file,
                                             std::span<std::byte> buffer, const StorageProbe& probe,
                                             CounterPen& pen) {
    auto handle = FileHandle::openForReading(file);
    if (!handle) return unexpected(std::move(handle.error()));
    std::int64_t read = 0;
    // A stop ends the loop without an error, and the bytes read so far still match the time spent
    // on them.
    while (!stop.stop_requested()) {
        auto got = handle->readUpTo(buffer);
        if (!got) return unexpected(std::move(got.error()));
        // Zero bytes mark the end of the file; a read shorter than the buffer does not, so the
        // loop goes on and counts what was really delivered.
        if (*got == 0) break;
        read += static_cast<std::int64_t>(*got);
        pen.itemsCounted(static_cast<std::int64_t>(*got));
        notify(probe, StorageCheckpoint::readUnit, read);
    }
    if (auto closed = handle->close(); !closed) return unexpected(std::move(closed.error()));
    return read;
}

}  // namespace

BenchmarkOutcome runSSDSequential(std::stop_token stop, const SSDSequentialOptions& options) {
    auto scratch = options.temporaryDirectory ? makeTemporaryDirectory(*options.temporaryDirectory)
                                              : makeTemporaryDirectory();
    if (!scratch) return storageFailure(kFailurePrefix, scratch.error().description);
    notify(options.probe, StorageCheckpoint::scratchCreated);

    const std::filesystem::path file = scratch->path() / "sequential-media.bin";
    // The size is raised to at least 1 before the cast, since a negative one would become a huge
    // unsigned value.
    auto block =
        AlignedBuffer::allocate(static_cast<std::size_t>(std::max<std::int64_t>(options.blockSize, 1)), 4096);
    if (!block) return storageFailure(kFailurePrefix, "Could not allocate the test block.");
    fillTestPattern(block->span(), kSequentialPattern);
    createEmptyFile(file);

    // The pass's board counts every byte written and read, from the first write to the last read.
    SoloSpan span;
    span.began(monotonicSeconds());
    // The write span covers opening, writing, flushing and closing, as all four happen inside
    // writePhase.
    const std::uint64_t tw0 = stamp(options.clock);
    auto written = writePhase(stop, file, block->span(), options.fileSize, options.probe, span.pen());
    if (!written) return storageFailure(kFailurePrefix, written.error().description);
    const std::uint64_t tw1 = stamp(options.clock);
    const double writeSeconds = timedSeconds(tw0, tw1);
    notify(options.probe, StorageCheckpoint::writePhaseEnded, *written);

    // writePhase returns a byte count even when stopped, so a partial file is caught here, before
    // it can be read and rated.
    if (stop.stop_requested()) return BenchmarkOutcome::failed(std::string(kCancelled));
    if (options.testFileWritten) options.testFileWritten(file);

    // A fresh stamp rather than a reuse of tw1: the time spent in the observers between the phases
    // falls into neither span.
    const std::uint64_t tr0 = stamp(options.clock);
    auto read = readPhase(stop, file, block->span(), options.probe, span.pen());
    if (!read) return storageFailure(kFailurePrefix, read.error().description);
    const std::uint64_t tr1 = stamp(options.clock);
    span.ended(monotonicSeconds());
    const double readSeconds = timedSeconds(tr0, tr1);
    notify(options.probe, StorageCheckpoint::readPhaseEnded, *read);
    // Untimed: the whole file against what was written (the read left its last block in `block`).
    fillTestPattern(block->span(), kSequentialPattern);
    // After a stop the comparison is skipped, but the rates measured so far are still reported as
    // ok.
    if (!stop.stop_requested()) {
        // The comparison is passed as a callable, so readBackFailure governs it according to
        // options.check; a result is returned here only when there is a failure to report.
        if (auto failed = readBackFailure(BenchmarkID::ssdSequential, kFailurePrefix, options.check, [&] {
                return verifyRepeatedFile(file, options.fileSize, block->span());
            })) {
            return *failed;
        }
    }

    // Rates use the bytes really moved, not the configured size, so a shortened read is still
    // rated correctly: 1 GiB in 2 s gives 512.
    const double writeRate = static_cast<double>(*written) / writeSeconds / 1048576.0;
    const double readRate = static_cast<double>(*read) / readSeconds / 1048576.0;
    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    // With 1500 read and 900 write the mean is 1200, and the score 1200 x 3 = 3600.
    outcome.score = (writeRate + readRate) * 0.5 * kScoreFactor;
    outcome.primary = rateLine("Read", readRate);
    outcome.secondary = rateLine("Write", writeRate);
    // The sum of the two timed spans, leaving out the setup, the observers between the phases and
    // the comparison.
    outcome.duration = writeSeconds + readSeconds;
    outcome.detail = "Sequential file test: " + formatBytes(options.fileSize) + " temporary media file, " +
                     formatBytes(options.blockSize) + " blocks, sustained read/write throughput.";
    return outcome;
}

}  // namespace tallyforge::BenchmarkRunner
