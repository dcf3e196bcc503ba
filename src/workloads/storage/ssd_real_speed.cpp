/*
 * Measures the disk's sequential write and read rates with two timed series over one scratch file,
 * then scores their mean. A single buffer serves the whole run: it holds the pattern for the
 * writes, is overwritten by the reads and is refilled for the untimed comparison. The steps run in
 * a fixed order, and the first one that fails returns a failed outcome. The scratch directory is
 * held by a local, so it lives until the function returns, whichever way that happens.
 */
#include "workloads/storage/ssd_real_speed.h"

#include <algorithm>
#include <string>

#include "model/text_rules.h"
#include "platform/aligned_buffer.h"
#include "platform/clock.h"
#include "platform/solo_span.h"
#include "workloads/storage/read_back_check.h"
#include "workloads/storage/storage_outcomes.h"
#include "workloads/storage/storage_workspace.h"
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::string_view kFailurePrefix = "SSD real speed test failed: ";
constexpr std::string_view kCancelled = "SSD real speed test was cancelled.";
constexpr std::string_view kAllocationFailed = "Could not allocate aligned disk I/O buffer.";
constexpr double kScoreFactor = 5.0;

// MB/s with 2^20 bytes to the MB: 2147483648 bytes in 4 s give 512. The floor of one microsecond
// keeps the division finite for a series that recorded no time.
double rate(const DiskSpeedPass& series) {
    return static_cast<double>(series.bytes) / std::max(series.seconds, 1e-6) / 1048576.0;
}

}  // namespace

BenchmarkOutcome runSSDRealSpeed(std::stop_token stop, const SSDRealSpeedOptions& options) {
    auto scratch = options.temporaryDirectory ? makeTemporaryDirectory(*options.temporaryDirectory)
                                              : makeTemporaryDirectory();
    if (!scratch) return storageFailure(kFailurePrefix, scratch.error().description);
    notify(options.probe, StorageCheckpoint::scratchCreated);
    const std::filesystem::path file = scratch->path() / "real-disk-speed.bin";

    std::int64_t size = 0;
    if (options.fileSize) {
        size = *options.fileSize;
    } else {
        auto chosen = diskSpeedFileSize(scratch->path());
        if (!chosen) return storageFailure(kFailurePrefix, chosen.error().description);
        size = *chosen;
    }

    // The lower bound of 1 comes before the cast because a negative block size would turn into a
    // huge unsigned one.
    auto buffer = AlignedBuffer::allocate(
        static_cast<std::size_t>(std::max<std::int64_t>(options.blockSize, 1)), kSequentialBufferAlignment);
    if (!buffer) return storageFailure(kFailurePrefix, kAllocationFailed);
    fillTestPattern(buffer->span(), kRealSpeedPattern);

    // The pass's board counts every byte written and read, from the first write to the last read.
    SoloSpan span;
    span.began(monotonicSeconds());
    auto written =
        performSequentialWrite(stop, file, size, options.blockSize, buffer->data(), options.targetSeconds,
                               options.probe, options.clock, options.blockProbe, &span.pen());
    if (!written) return storageFailure(kFailurePrefix, written.error().description);
    notify(options.probe, StorageCheckpoint::writePhaseEnded, written->passes);

    // Tested before testFileWritten, so that observer is not told of a file whose write series was
    // cut short.
    if (stop.stop_requested()) return BenchmarkOutcome::failed(std::string(kCancelled));
    if (options.testFileWritten) options.testFileWritten(file);

    auto read =
        performSequentialRead(stop, file, size, options.blockSize, buffer->data(), options.targetSeconds,
                              options.probe, options.clock, options.blockProbe, &span.pen());
    if (!read) return storageFailure(kFailurePrefix, read.error().description);
    // Ended ahead of the comparison below, whose reads are no part of the measurement.
    span.ended(monotonicSeconds());
    notify(options.probe, StorageCheckpoint::readPhaseEnded, read->passes);
    // A read rate of nothing would be a made-up figure.
    if (read->passes == 0) return BenchmarkOutcome::failed(std::string(kCancelled));
    // Untimed: the whole file against what was written (the reads left the file's last block in
    // the buffer).
    fillTestPattern(buffer->span(), kRealSpeedPattern);
    // A stop that came after at least one complete read pass skips the comparison but still yields
    // an ok outcome, as that pass gives a valid rate.
    if (!stop.stop_requested()) {
        if (auto failed = readBackFailure(BenchmarkID::ssdRealSpeed, kFailurePrefix, options.check,
                                          [&] { return verifyRepeatedFile(file, size, buffer->span()); })) {
            return *failed;
        }
    }

    const double writeRate = rate(*written);
    const double readRate = rate(*read);
    // One series that went through the page cache is enough to make the whole result "standard".
    const std::string mode = written->uncached && read->uncached ? "uncached" : "standard";
    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    // The plain mean of both rates, times the factor: 3000 read and 2000 write give 2500 x 5 =
    // 12500.
    outcome.score = (writeRate + readRate) * 0.5 * kScoreFactor;
    outcome.primary = rateLine("Read", readRate);
    outcome.secondary = rateLine("Write", writeRate);
    outcome.duration = written->seconds + read->seconds;
    outcome.detail = "Real disk speed: " + mode + " POSIX sequential I/O, " + formatBytes(size) +
                     " test file, " + std::to_string(written->passes) + "x write pass, " +
                     std::to_string(read->passes) + "x read pass.";
    return outcome;
}

}  // namespace tallyforge::BenchmarkRunner
