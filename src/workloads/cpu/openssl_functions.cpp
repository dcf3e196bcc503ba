#include "workloads/cpu/openssl_functions.h"

#include <openssl/opensslv.h>

#include <cassert>

#include "platform/shared_library.h"

namespace tallyforge::BenchmarkRunner::detail {
namespace {

#define TF_STRINGIFY_VALUE(x) #x
#define TF_STRINGIFY(x) TF_STRINGIFY_VALUE(x)
constexpr const char* kLibraryName = "libcrypto.so." TF_STRINGIFY(OPENSSL_VERSION_MAJOR);

struct Opened {
    OpenSSLFunctions functions;
    std::string error;  // empty when every function was found
};

Opened open() {
    Opened opened;
    const auto library = openSharedLibrary(kLibraryName);
    if (!library) {
        opened.error = "OpenSSL could not be opened: " + library.error();
        return opened;
    }
    auto& fn = opened.functions;
#define TF_LOAD(name)                                                                     \
    fn.name = reinterpret_cast<decltype(&::name)>(sharedLibrarySymbol(*library, #name)); \
    if (fn.name == nullptr) {                                                             \
        opened.error = std::string(kLibraryName) + " has no " #name;                      \
        return opened;                                                                    \
    }
    TF_OPENSSL_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return opened;
}

const Opened& opened() {
    static const Opened once = open();
    return once;
}

}  // namespace

Expected<const OpenSSLFunctions*, std::string> openSSL() {
    const Opened& library = opened();
    if (!library.error.empty()) return unexpected(library.error);
    return &library.functions;
}

const OpenSSLFunctions& openedOpenSSL() {
    assert(opened().error.empty());
    return opened().functions;
}

}  // namespace tallyforge::BenchmarkRunner::detail
