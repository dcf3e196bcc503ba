#pragma once

#include <cstdint>
#include <stop_token>

#include "platform/expected.h"
#include "platform/posix_error.h"

namespace tallyforge {

// fsync that a stop can cut short. One fsync of a gigabyte still in the page cache blocks for
// seconds and cannot be interrupted; this writes the first `length` bytes back `step` bytes at a
// time, the next step started while the current one is waited for, looking at `stop` between
// steps, and ends with the fsync (quick by then) that also covers the file's metadata. A stop thus
// leaves at most two steps on their way to the device: removing the file drops pages that are only
// dirty at once, but must wait for every page already being written. Returns true when the file is
// durable, false when a stop came first (the file is then of no further use); an fsync failure is
// "synchronize failed: ...", like FileHandle::synchronize.
Expected<bool, PosixError> synchronizeUnlessStopped(int fd, std::int64_t length, const std::stop_token& stop,
                                                    std::int64_t step = std::int64_t{64} << 20);

}  // namespace tallyforge
