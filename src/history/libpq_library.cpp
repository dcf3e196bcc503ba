/*
 * Opens libpq at run time, looks up its functions by name, and keeps the outcome, table or error,
 * for the life of the process.
 */
#include "history/libpq_library.h"

#include "platform/shared_library.h"

namespace tallyforge::history {
namespace {

constexpr const char* kLibraryName = "libpq.so.5";

Expected<LibPQ, std::string> openLibPQ() {
    const auto library = openSharedLibrary(kLibraryName);
    if (!library) return unexpected("the PostgreSQL client library could not be opened: " + library.error());
    LibPQ fn;
// Each use can return from the enclosing function, so a table missing any function is never handed
// out.
#define TF_LOAD(name)                                                                    \
    fn.name = reinterpret_cast<decltype(&::name)>(sharedLibrarySymbol(*library, #name)); \
    if (fn.name == nullptr) return unexpected(std::string(kLibraryName) + " has no " #name);
    TF_LIBPQ_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

}  // namespace

const Expected<LibPQ, std::string>& libpq() {
    // A failure is kept as well, so later calls get the same error without another attempt.
    static const Expected<LibPQ, std::string> once = openLibPQ();
    return once;
}

}  // namespace tallyforge::history
