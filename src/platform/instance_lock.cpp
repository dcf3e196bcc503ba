/*
 * Guards a named file with flock and clears it away afterwards. take() makes the folder, opens and
 * locks the file, then checks that the path still leads to the locked file before handing out an
 * InstanceLock. release(), reached from the destructor and from move assignment, deletes the name
 * first and closes the descriptor last; the retries in take() answer that deletion.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/posix_error.h"
#include "platform/runtime_directory.h"

namespace tallyforge {

InstanceLock::InstanceLock(std::filesystem::path directory, std::filesystem::path file, FileDescriptor fd)
    : directory_(std::move(directory)), file_(std::move(file)), fd_(std::move(fd)) {}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : directory_(std::move(other.directory_)), file_(std::move(other.file_)), fd_(std::move(other.fd_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this == &other) return *this;
    // Must come before the moves, because release() deletes by the paths still stored here.
    release();
    directory_ = std::move(other.directory_);
    file_ = std::move(other.file_);
    fd_ = std::move(other.fd_);
    return *this;
}

void InstanceLock::release() noexcept {
    if (!fd_.valid()) return;
    // Unlinked while locked: a newcomer that opened the old file finds it gone from the folder
    // once it has the lock, and starts again on a new one.
    ::unlink(file_.c_str());
    ::rmdir(directory_.c_str());  // refused while anything else is in it
    fd_.reset();
}

Expected<std::optional<InstanceLock>, std::string> InstanceLock::take(const std::filesystem::path& directory,
                                                                      std::string_view name) {
    const std::filesystem::path file = directory / std::string(name);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto made = ownerOnlyDirectory(directory); !made) return unexpected(made.error());
        // Without O_TRUNC, an attempt that then loses the lock leaves the holder's number
        // readable. O_CLOEXEC keeps a program started by exec from inheriting the descriptor and,
        // with it, the lock.
        FileDescriptor fd(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            if (errno == ENOENT) continue;  // the folder went with the last holder
            return unexpected("cannot open " + file.string() + ": " + systemErrorText(errno));
        }
        int locked = 0;
        do {
            locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            // flock ties the lock to this one open of the file, so a second take() in the same
            // process ends here too.
            if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
            return unexpected("cannot lock " + file.string() + ": " + systemErrorText(errno));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.get(), &held) != 0 || ::stat(file.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev)
            continue;  // the holder before removed it as it ended
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Emptied first, or 99 written over 12345 would leave 45 on a second line.
        if (::ftruncate(fd.get(), 0) == 0) (void)::pwrite(fd.get(), pid.data(), pid.size(), 0);
        return std::optional<InstanceLock>(InstanceLock(directory, file, std::move(fd)));
    }
    return unexpected("cannot take " + file.string() + ": it keeps being replaced");
}

long InstanceLock::holder(const std::filesystem::path& directory, std::string_view name) {
    // Read without locking: a number left by a crashed process still comes back.
    std::ifstream in(directory / std::string(name));
    long pid = 0;
    if (!(in >> pid)) return 0;
    return pid;
}

}  // namespace tallyforge
