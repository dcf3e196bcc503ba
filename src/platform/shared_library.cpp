/*
 * Wraps dlopen and dlsym, turning a failed open into an error string.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace tallyforge {

Expected<void*, std::string> openSharedLibrary(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null; the library's name then stands in.
        const char* reason = dlerror();
        return unexpected(std::string(reason != nullptr ? reason : name));
    }
    return handle;
}

void* sharedLibrarySymbol(void* library, const char* symbol) {
    return dlsym(library, symbol);
}

}  // namespace tallyforge
