/*
 * Sets XDG_RUNTIME_DIR to a new private directory when it is unset or empty, and undoes both on
 * destruction.
 */
#include "platform/runtime_directory.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tallyforge {

ProcessRuntimeDirectory::ProcessRuntimeDirectory() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named != nullptr && *named != '\0') return;
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "Tallyforge-runtime-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) return;  // mode 0700, as Qt wants it
    directory_ = ScratchDirectory(pattern);
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

ProcessRuntimeDirectory::~ProcessRuntimeDirectory() {
    // Nothing was made, so the variable is not ours to unset.
    if (directory_.path().empty()) return;
    directory_.reset();
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace tallyforge
