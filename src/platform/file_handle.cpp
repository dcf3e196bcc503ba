/*
 * Opens existing files and transfers bytes at a position kept in the handle. Both open functions
 * share one helper, and transfers loop until the request is met, the file ends or an error stops
 * them. The position moves with each partial transfer, so it still matches the bytes done when a
 * later one fails.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace tallyforge {
namespace {

Expected<FileDescriptor, PosixError> openExisting(const std::filesystem::path& file, int flags,
                                                  const char* operation) {
    int fd;
    do {
        fd = ::open(file.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(makePosixError(operation, errno));
    return FileDescriptor(fd);
}

}  // namespace

Expected<FileHandle, PosixError> FileHandle::openForWriting(const std::filesystem::path& file) {
    // No O_CREAT, so a missing file is an error; old bytes beyond the written range stay.
    auto fd = openExisting(file, O_WRONLY, "open for writing");
    if (!fd) return unexpected(std::move(fd.error()));
    return FileHandle(std::move(*fd));
}

Expected<FileHandle, PosixError> FileHandle::openForReading(const std::filesystem::path& file) {
    auto fd = openExisting(file, O_RDONLY, "open for reading");
    if (!fd) return unexpected(std::move(fd.error()));
    return FileHandle(std::move(*fd));
}

Expected<void, PosixError> FileHandle::writeAll(std::span<const std::byte> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // If 4 of 10 bytes are written, the next round asks for the other 6 at a position 4
        // further on.
        const ssize_t n = ::pwrite(fd_.get(), bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(position_));
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(makePosixError("write", errno));
        }
        // A regular file never accepts zero bytes of a non-empty request; do not spin on it.
        if (n == 0) return unexpected(makePosixError("write", EIO));
        written += static_cast<std::size_t>(n);
        position_ += n;
    }
    return {};
}

Expected<std::size_t, PosixError> FileHandle::readUpTo(std::span<std::byte> into) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n =
            ::pread(fd_.get(), into.data() + got, into.size() - got, static_cast<off_t>(position_));
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(makePosixError("read", errno));
        }
        // A short count is a success, so callers needing a full buffer must compare it with the
        // size.
        if (n == 0) break;  // end of file
        got += static_cast<std::size_t>(n);
        position_ += n;
    }
    return got;
}

Expected<void, PosixError> FileHandle::seek(std::uint64_t offset) {
    // No system call follows that would notice an empty handle, so it is checked here.
    if (!fd_) return unexpected(makePosixError("seek", EBADF));
    // off_t is signed: a larger offset would not survive the casts in the transfers.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return unexpected(makePosixError("seek", EINVAL));
    }
    position_ = static_cast<std::int64_t>(offset);
    return {};
}

Expected<void, PosixError> FileHandle::synchronize() {
    if (::fsync(fd_.get()) != 0) return unexpected(makePosixError("synchronize", errno));
    return {};
}

Expected<void, PosixError> FileHandle::close() {
    return fd_.close();
}

bool createEmptyFile(const std::filesystem::path& file) {
    // Replace, never write through: a symbolic link at the path is removed, not followed.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return false;
    int fd;
    do {
        // O_EXCL makes the open fail if something has appeared at the path since the unlink, so an
        // existing file is never reused.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A failed close gives false although the file already exists.
    return FileDescriptor(fd).close().has_value();
}

}  // namespace tallyforge
