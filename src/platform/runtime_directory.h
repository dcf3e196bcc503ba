#pragma once

#include "platform/temp_directory.h"

namespace tallyforge {

// Qt looks up the user's runtime directory whenever an application starts; outside a desktop
// session (no XDG_RUNTIME_DIR) it warns and makes one of its own in /tmp that stays there. Made
// before the application, this gives the process a private one instead (owner-only, in the
// temporary directory) and names it in XDG_RUNTIME_DIR; it goes, with the variable, when this
// does. With XDG_RUNTIME_DIR already set it does nothing. Made on one thread before any other
// thread reads the environment.
class ProcessRuntimeDirectory {
public:
    ProcessRuntimeDirectory();
    ~ProcessRuntimeDirectory();
    ProcessRuntimeDirectory(const ProcessRuntimeDirectory&) = delete;
    ProcessRuntimeDirectory& operator=(const ProcessRuntimeDirectory&) = delete;

    // The directory made, or empty when the environment already named one (or none could be made).
    const std::filesystem::path& path() const noexcept { return directory_.path(); }

private:
    ScratchDirectory directory_;
};

}  // namespace tallyforge
