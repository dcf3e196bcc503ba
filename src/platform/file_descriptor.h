#pragma once

#include "platform/expected.h"
#include "platform/posix_error.h"

namespace tallyforge {

// Sole owner of one open file descriptor; closes it when destroyed. Move-only.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    // Takes ownership of `fd`; a negative value means "none" (so `FileDescriptor(open(...))`
    // works).
    explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership without closing; the caller must close the result.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the current descriptor (ignoring its result) and owns `fd` instead.
    void reset(int fd = -1) noexcept;

    // Closes now and reports a failure of close(2) as "close failed: ...". The descriptor is
    // gone afterwards either way: Linux releases it even when close reports EINTR or EIO, so
    // close is never retried (a retry could close a descriptor another thread just opened).
    Expected<void, PosixError> close();

private:
    int fd_ = -1;
};

}  // namespace tallyforge
