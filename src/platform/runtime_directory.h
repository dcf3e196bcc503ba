#pragma once

#include <string>

#include "platform/expected.h"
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

// The folder every Tallyforge process of this user shares, for the app's single-instance lock
// and the registrations of running runs: "tallyforge" in the runtime directory the session
// named (XDG_RUNTIME_DIR as it was before a ProcessRuntimeDirectory replaced it), else
// "tallyforge-<uid>" in the temporary directory. Only named here; ownerOnlyDirectory makes it.
// Whoever leaves it empty removes it, so nothing stays behind in the temporary directory.
std::filesystem::path sharedRuntimeDirectory();

// Makes `directory` (mode 0700) when it is missing and checks it: refused unless it is a real
// directory (not a link) owned by this user and closed to everyone else, since another user's
// folder there could feed this process false neighbours.
Expected<void, std::string> ownerOnlyDirectory(const std::filesystem::path& directory);

}  // namespace tallyforge
