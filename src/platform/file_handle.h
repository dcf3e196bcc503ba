#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/expected.h"
#include "platform/file_descriptor.h"
#include "platform/posix_error.h"

namespace tallyforge {

// A file opened through the page cache, with its own position. Reads and writes happen at that
// position (pread/pwrite), so a seek followed by a transfer is one system call, not two; the
// kernel's file offset is never used. Every failure is a PosixError naming the operation.
// Move-only; the descriptor is closed when the handle dies.
class FileHandle {
public:
    // An existing file, for writing at offset 0 without truncating it.
    static Expected<FileHandle, PosixError> openForWriting(const std::filesystem::path& file);
    // An existing file, for reading from offset 0.
    static Expected<FileHandle, PosixError> openForReading(const std::filesystem::path& file);

    // Writes every byte at the current position (short writes and EINTR are continued) and
    // advances it. On failure the position stays after the bytes that did reach the file.
    Expected<void, PosixError> writeAll(std::span<const std::byte> bytes);
    // Reads until `into` is full or the file ends, advancing the position; returns the count
    // (0 at end of file).
    Expected<std::size_t, PosixError> readUpTo(std::span<std::byte> into);
    // Moves the position to an absolute offset.
    Expected<void, PosixError> seek(std::uint64_t offset);
    // fsync(2): the file's data and metadata reach storage.
    Expected<void, PosixError> synchronize();
    // Closes now; the handle is empty afterwards whatever the result.
    Expected<void, PosixError> close();

    std::int64_t position() const noexcept { return position_; }
    int descriptor() const noexcept { return fd_.get(); }

private:
    explicit FileHandle(FileDescriptor fd) noexcept : fd_(std::move(fd)) {}
    FileDescriptor fd_;
    std::int64_t position_ = 0;
};

// Creates an empty regular file at `file`, replacing a file already there. Returns whether it
// worked; callers that only prepare a file may ignore the result.
bool createEmptyFile(const std::filesystem::path& file);

}  // namespace tallyforge
