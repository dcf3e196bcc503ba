#pragma once

#include <string>

#include "platform/expected.h"

namespace tallyforge {

// A system library opened at run time instead of linked, so a process that never needs it never
// maps it. Opened with RTLD_NOW | RTLD_LOCAL and never closed (its functions stay valid for the
// life of the process); why it could not be opened otherwise.
Expected<void*, std::string> openSharedLibrary(const char* name);

// The address of `symbol` in a library openSharedLibrary gave, or nullptr.
void* sharedLibrarySymbol(void* library, const char* symbol);

}  // namespace tallyforge
