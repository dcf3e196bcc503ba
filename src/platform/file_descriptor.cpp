/*
 * Closes the owned descriptor, ignoring errors on replacement and reporting them on an explicit
 * close.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tallyforge {

void FileDescriptor::reset(int fd) noexcept {
    const int old = fd_;
    fd_ = fd < 0 ? -1 : fd;
    if (old >= 0 && old != fd_) ::close(old);
}

Expected<void, PosixError> FileDescriptor::close() {
    // Giving up ownership first keeps the destructor from closing the number again.
    const int fd = release();
    if (fd < 0) return unexpected(makePosixError("close", EBADF));
    if (::close(fd) != 0) return unexpected(makePosixError("close", errno));
    return {};
}

}  // namespace tallyforge
