/*
 * Chooses a temporary directory, creates directory paths and deletes whole trees. Creation goes
 * prefix by prefix and accepts directories that already exist, except that createScratchDirectory
 * insists on making the last one itself. Removal opens the parent, then works on single names
 * relative to open descriptors, so symbolic links at or below the target are unlinked and not
 * followed. ScratchDirectory ties the two together: its reset() passes the path it holds to
 * removeTree.
 */
#include "platform/temp_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"

namespace tallyforge {
namespace {

bool isMemoryFilesystemType(const struct statfs& fs) {
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

PosixError directoryError(const std::filesystem::path& path, int code) {
    std::string operation = "create directory \"";
    operation += path.native();
    operation += '"';
    return makePosixError(operation, code);
}

Expected<void, PosixError> makeOneDirectory(const std::filesystem::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return {};
    // Saved at once, because the stat below may overwrite errno.
    const int code = errno;
    if (code == EEXIST) {
        // stat follows links, so a link to a directory counts as one; anything else of that name
        // is reported as ENOTDIR.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return unexpected(directoryError(path, ENOTDIR));
    }
    return unexpected(directoryError(path, code));
}

// Empties the directory open as `dirfd`. Names are collected before anything is removed, because
// what readdir returns for a directory changing under it is unspecified.
void removeContents(int dirfd) {
    // fdopendir takes over the descriptor it is given and closedir closes it. Listing through a
    // duplicate keeps dirfd open for the fstatat, openat and unlinkat calls below.
    const int listing = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);

    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: if the entry was swapped for a link since fstatat, this open fails and
            // the link is left for the unlinkat below to refuse, rather than being followed.
            const FileDescriptor child(
                ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Must come first, as a directory can only be removed when empty. One descriptor stays
            // open for each level of nesting.
            if (child) removeContents(child.get());
            ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dirfd, name.c_str(), 0);
        }
    }
}

}  // namespace

std::filesystem::path userTemporaryDirectory(const char* tmpdir, const std::filesystem::path& tmp,
                                             const std::filesystem::path& varTmp) {
    // An empty or relative TMPDIR is ignored. Without a usable one, varTmp is chosen only if tmp
    // is held in memory; a failed statfs counts as not in memory.
    if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
    return onMemoryFilesystem(tmp) ? varTmp : tmp;
}

std::filesystem::path userTemporaryDirectory() {
    return userTemporaryDirectory(::getenv("TMPDIR"));
}

bool onMemoryFilesystem(const std::filesystem::path& path) {
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && isMemoryFilesystemType(fs);
}

bool onMemoryFilesystem(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && isMemoryFilesystemType(fs);
}

Expected<void, PosixError> createDirectories(const std::filesystem::path& directory, mode_t mode) {
    std::filesystem::path prefix;
    // For "a/b/c" this makes a, a/b and a/b/c. Normalizing first resolves "..", so "a/../b" makes
    // only b. Directories made before a failure stay.
    for (const auto& part : directory.lexically_normal()) {
        if (part.empty()) continue;  // the empty element after a trailing separator
        prefix /= part;
        if (auto made = makeOneDirectory(prefix, mode); !made) return made;
    }
    return {};
}

bool removeTree(const std::filesystem::path& path) {
    std::filesystem::path target = path.lexically_normal();
    // A trailing slash leaves no filename: "/tmp/x/" becomes "/tmp/x" here, so the name is x.
    if (!target.has_filename()) target = target.parent_path();
    const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    // Removal needs a name inside a parent, so "/", "." and an empty path are refused.
    if (name.empty() || name == "." || name == "..") return false;

    const FileDescriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) return false;
    struct stat st {};
    if (::fstatat(parentFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A target already gone counts as removed, though a parent that cannot be opened does not.
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        const FileDescriptor self(
            ::openat(parentFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // removeContents reports no errors, but whatever it leaves behind makes the unlinkat below
        // fail, and so shows in the result.
        if (self) removeContents(self.get());
        return ::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) == 0;
    }
    return ::unlinkat(parentFd.get(), name.c_str(), 0) == 0;
}

void ScratchDirectory::reset() noexcept {
    if (path_.empty()) return;
    try {
        removeTree(path_);
    } catch (...) {
        // Out of memory while building a name: leaving the directory behind is all that is lost.
    }
    // Cleared even when removal failed, so a second reset does nothing.
    path_.clear();
}

Expected<ScratchDirectory, PosixError> createScratchDirectory(const std::filesystem::path& parent,
                                                              std::string_view name) {
    if (auto made = createDirectories(parent); !made) return unexpected(std::move(made.error()));
    std::filesystem::path directory = parent / std::string(name);
    // Plain mkdir fails if the name exists, so the returned ScratchDirectory never owns, and later
    // deletes, a directory that was there before.
    if (::mkdir(directory.c_str(), 0700) != 0) return unexpected(directoryError(directory, errno));
    return ScratchDirectory(std::move(directory));
}

}  // namespace tallyforge
