/*
 * Picks the per-user folder that processes share, checks such folders, and lends a process a
 * private runtime directory when the environment names none. Both halves meet in one static
 * string: the constructor records the path it exports, and sharedRuntimeDirectory compares the
 * variable with it, so a private directory is not mistaken for the session's.
 */
#include "platform/runtime_directory.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/posix_error.h"

namespace tallyforge {
namespace {

// The directory a ProcessRuntimeDirectory put into XDG_RUNTIME_DIR; it is this process's
// alone, so it is never the shared one. Written before other threads start.
std::string& privateRuntimeDirectory() {
    static std::string path;
    return path;
}

}  // namespace

ProcessRuntimeDirectory::ProcessRuntimeDirectory() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    // An empty value counts as unset. Returning here leaves directory_ empty, which tells the
    // destructor to leave the variable alone.
    if (named != nullptr && *named != '\0') return;
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "Tallyforge-runtime-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
    if (::mkdtemp(pattern.data()) == nullptr) return;  // mode 0700, as Qt wants it
    directory_ = ScratchDirectory(pattern);
    privateRuntimeDirectory() = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

ProcessRuntimeDirectory::~ProcessRuntimeDirectory() {
    if (directory_.path().empty()) return;
    directory_.reset();
    privateRuntimeDirectory().clear();
    ::unsetenv("XDG_RUNTIME_DIR");
}

Expected<void, std::string> ownerOnlyDirectory(const std::filesystem::path& directory) {
    // An existing entry is no error yet; the checks below decide whether it is acceptable.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return unexpected("cannot make " + directory.string() + ": " + systemErrorText(errno));
    struct stat status {};
    // lstat does not follow a link, so a link to a directory fails the S_ISDIR test.
    if (::lstat(directory.c_str(), &status) != 0)
        return unexpected("cannot read " + directory.string() + ": " + systemErrorText(errno));
    if (!S_ISDIR(status.st_mode)) return unexpected(directory.string() + " is not a directory");
    if (status.st_uid != ::geteuid()) return unexpected(directory.string() + " belongs to another user");
    // Any group or other bit refuses: 0700 & 077 is 0, but 0750 & 077 is 050.
    if ((status.st_mode & 077) != 0) return unexpected(directory.string() + " is open to other users");
    return {};
}

std::filesystem::path sharedRuntimeDirectory() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named != nullptr && *named == '/' && privateRuntimeDirectory() != named)
        return std::filesystem::path(named) / "tallyforge";
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    return base / ("tallyforge-" + std::to_string(::geteuid()));
}

}  // namespace tallyforge
