#include "cli/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_descriptor.h"
#include "platform/posix_error.h"

namespace tallyforge::cli {
namespace {

namespace fs = std::filesystem;

// The directory a new entry at `path` would go into.
fs::path parentOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The file a write to `path` really lands in: a symbolic link's target.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

std::optional<std::string> directoryProblem(const fs::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return systemErrorText(errno);
    if (!S_ISDIR(info.st_mode)) return systemErrorText(ENOTDIR);
    // Adding an entry needs write and search permission on the directory.
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return systemErrorText(errno);
    return std::nullopt;
}

std::optional<std::string> fileProblem(const fs::path& path) {
    if (path.empty()) return systemErrorText(ENOENT);
    const fs::path target = resolved(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return systemErrorText(EISDIR);
        // A device or pipe would be replaced by the rename, not written to.
        if (!S_ISREG(info.st_mode)) return "not a regular file (use - for standard output)";
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return systemErrorText(errno);
    } else if (errno != ENOENT) {
        return systemErrorText(errno);
    }
    return directoryProblem(parentOf(target));
}

std::optional<std::string> directoryOutputProblem(const fs::path& path) {
    if (path.empty()) return systemErrorText(ENOENT);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return directoryProblem(path);
    if (errno != ENOENT) return systemErrorText(errno);
    return directoryProblem(parentOf(path));  // it will be made there
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> outputPathProblem(const std::string& path, OutputKind kind) {
    if (kind == OutputKind::file) {
        if (path == "-") return std::nullopt;
        return fileProblem(path);
    }
    return directoryOutputProblem(path);
}

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view text) {
    if (auto problem = fileProblem(path)) return problem;
    const fs::path target = resolved(path);
    // Built piecewise: GCC 12 misreads the one-expression concatenation under -Werror=restrict.
    std::string name = ".";
    name.append(target.filename().string());
    name.append(".tmp-XXXXXX");
    std::string temporary = (parentOf(target) / name).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return systemErrorText(errno);

    // A replaced file keeps its permissions; a new one gets the usual rw-r--r--.
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    int code = 0;
    // Two failing calls report through errno, the close through its value.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
        code = errno;
    } else if (auto closed = fd.close(); !closed) {
        code = closed.error().code;
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        fd.reset();
        ::unlink(temporary.c_str());
        return systemErrorText(code);
    }
    return std::nullopt;
}

}  // namespace tallyforge::cli
