#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "platform/expected.h"
#include "platform/posix_error.h"

namespace tallyforge {

// The per-user temporary directory: `tmpdir` (the value of $TMPDIR) when it is set and absolute;
// otherwise `tmp`, unless `tmp` is a RAM filesystem (tmpfs or ramfs), then `varTmp`, so that
// files put there land on storage rather than in memory.
std::filesystem::path userTemporaryDirectory(const char* tmpdir, const std::filesystem::path& tmp = "/tmp",
                                             const std::filesystem::path& varTmp = "/var/tmp");
// The same rule applied to this process's $TMPDIR.
std::filesystem::path userTemporaryDirectory();

// Whether the file system holding `path` (or the open file `fd`) keeps its files in memory:
// tmpfs or ramfs. False when the question cannot be answered.
bool onMemoryFilesystem(const std::filesystem::path& path);
bool onMemoryFilesystem(int fd);

// mkdir -p: creates `directory` and every missing parent with `mode` (less the umask). An existing
// directory, or a symbolic link to one, is fine; any other file in the way fails with ENOTDIR.
// The error names the path that could not be created.
Expected<void, PosixError> createDirectories(const std::filesystem::path& directory, mode_t mode = 0777);

// Removes `path` and, when it is a directory, everything inside it. Symbolic links met on the way
// (also `path` itself) are removed as links and never followed, so nothing outside the tree is
// touched. Returns whether `path` is gone afterwards.
bool removeTree(const std::filesystem::path& path);

// Sole owner of a directory that must not outlive its use: removes it, with its contents, when
// destroyed. Move-only; a failure to remove is ignored.
class ScratchDirectory {
public:
    ScratchDirectory() = default;
    explicit ScratchDirectory(std::filesystem::path directory) : path_(std::move(directory)) {}
    ~ScratchDirectory() { reset(); }

    ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    ScratchDirectory& operator=(ScratchDirectory&& other) noexcept {
        if (this != &other) {
            reset();
            path_ = std::move(other.path_);
            other.path_.clear();
        }
        return *this;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // Keeps the directory on disk and returns its path.
    std::filesystem::path release() noexcept {
        std::filesystem::path kept = std::move(path_);
        path_.clear();
        return kept;
    }
    // Removes the directory now (if any).
    void reset() noexcept;

private:
    std::filesystem::path path_;
};

// Creates a new directory `parent`/`name` with owner-only access, creating `parent` and its
// missing ancestors first. Fails (EEXIST) rather than adopt a directory that already exists.
Expected<ScratchDirectory, PosixError> createScratchDirectory(const std::filesystem::path& parent,
                                                              std::string_view name);

}  // namespace tallyforge
