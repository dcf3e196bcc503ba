#include "workloads/storage/stoppable_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tallyforge {

Expected<bool, PosixError> synchronizeUnlessStopped(int fd, std::int64_t length, const std::stop_token& stop,
                                                    std::int64_t step) {
    step = std::max<std::int64_t>(step, 4096);
    // Failures of the write-back hints are not errors: the fsync below still makes it durable.
    const auto startWriteBack = [&](std::int64_t offset) {
        if (offset < length)
            (void)::sync_file_range(fd, offset, std::min(step, length - offset), SYNC_FILE_RANGE_WRITE);
    };
    if (stop.stop_requested()) return false;
    startWriteBack(0);
    for (std::int64_t offset = 0; offset < length; offset += step) {
        if (stop.stop_requested()) return false;
        // The next step is started before this one is waited for, so the device never runs dry,
        // yet no more than two steps are ever in flight.
        startWriteBack(offset + step);
        (void)::sync_file_range(
            fd, offset, std::min(step, length - offset),
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    if (stop.stop_requested()) return false;
    if (::fsync(fd) != 0) return unexpected(makePosixError("synchronize", errno));
    return true;
}

}  // namespace tallyforge
