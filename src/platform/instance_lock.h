#pragma once

// The one instance of a program: an exclusive lock on a file in an owner-only folder, held for
// the process's life. The kernel drops the lock when the process ends however it ends, so a
// crashed instance never blocks the next one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.h"
#include "platform/file_descriptor.h"

namespace tallyforge {

class InstanceLock {
public:
    // Takes the lock `name` in `directory` (made, owner only, when missing). Nothing when another
    // process holds it; an error when the folder or the file cannot be used.
    static Expected<std::optional<InstanceLock>, std::string> take(const std::filesystem::path& directory,
                                                                   std::string_view name);
    // The process number the holder wrote into the lock file, or 0 when it cannot be read.
    static long holder(const std::filesystem::path& directory, std::string_view name);

    // Removes the file while it still holds the lock, and the folder when that leaves it empty.
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    InstanceLock(std::filesystem::path directory, std::filesystem::path file, FileDescriptor fd);
    void release() noexcept;

    std::filesystem::path directory_;
    std::filesystem::path file_;
    FileDescriptor fd_;
};

}  // namespace tallyforge
