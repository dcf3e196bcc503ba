/*
 * Resolves a fixed list of libcrypto functions at run time into one table of pointers. The first
 * use of either accessor opens the library and fills the table. The outcome, table or error text,
 * is kept for the process, so a failed open is not retried.
 */
#include "workloads/cpu/openssl_functions.h"

#include <openssl/opensslv.h>

#include <cassert>

#include "platform/shared_library.h"

namespace tallyforge::BenchmarkRunner::detail {
namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library name below follows the headers' major version");
constexpr const char* kLibraryName = "libcrypto.so.3";

Expected<OpenSSLFunctions, std::string> open() {
    const auto library = openSharedLibrary(kLibraryName);
    if (!library) return unexpected("OpenSSL could not be opened: " + library.error());
    OpenSSLFunctions fn;
// The type comes from the header and the symbol string from the same name. One missing symbol
// fails the whole open, so a returned table has no null entry.
#define TF_LOAD(name)                                                                    \
    fn.name = reinterpret_cast<decltype(&::name)>(sharedLibrarySymbol(*library, #name)); \
    if (fn.name == nullptr) return unexpected(std::string(kLibraryName) + " has no " #name);
    TF_OPENSSL_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

const Expected<OpenSSLFunctions, std::string>& opened() {
    static const Expected<OpenSSLFunctions, std::string> once = open();
    return once;
}

}  // namespace

Expected<const OpenSSLFunctions*, std::string> openSSL() {
    if (!opened()) return unexpected(opened().error());
    return &*opened();
}

const OpenSSLFunctions& openedOpenSSL() {
    assert(opened().has_value());
    return *opened();
}

}  // namespace tallyforge::BenchmarkRunner::detail
