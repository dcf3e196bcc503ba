/*
 * On x86, looks up two four-lane SLEEF routines at run time and hands out a pointer to one shared
 * pair. The first call does the work, and later calls return the same pair or the same error.
 */
#include "workloads/cpu/sleef_functions.h"

#if defined(__x86_64__) || defined(__i386__)

#include "platform/shared_library.h"

namespace tallyforge::BenchmarkRunner::detail {
namespace {

static_assert(SLEEF_VERSION_MAJOR == 3, "the library name below follows the header's major version");
constexpr const char* kLibraryName = "libsleef.so.3";

Expected<SleefTrig, std::string> open() {
    const auto library = openSharedLibrary(kLibraryName);
    if (!library) return unexpected("SLEEF could not be opened: " + library.error());
    SleefTrig trig;
    trig.sinf4 = reinterpret_cast<decltype(trig.sinf4)>(sharedLibrarySymbol(*library, "Sleef_sinf4_u35"));
    trig.cosf4 = reinterpret_cast<decltype(trig.cosf4)>(sharedLibrarySymbol(*library, "Sleef_cosf4_u35"));
    // Both routines are required, so a caller that gets a table can call either pointer without a
    // null test.
    if (trig.sinf4 == nullptr || trig.cosf4 == nullptr) {
        return unexpected(std::string(kLibraryName) + " has no Sleef_sinf4_u35 or Sleef_cosf4_u35");
    }
    return trig;
}

}  // namespace

Expected<const SleefTrig*, std::string> openSleef() {
    // Initialisation of a function-local static runs once even when several threads arrive
    // together; the others wait for it. The returned pointer refers to this object.
    static const Expected<SleefTrig, std::string> once = open();
    if (!once) return unexpected(once.error());
    return &*once;
}

}  // namespace tallyforge::BenchmarkRunner::detail

#endif
