#pragma once

// The few libcrypto functions CPU Workflow calls, reached through libcrypto opened on first use
// rather than linked: a process that never hashes (the desktop window until CPU Workflow runs)
// then never maps it, and its relocated pages cost 1.4 MB resident from the start.

#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

#include "platform/expected.h"

namespace tallyforge::BenchmarkRunner::detail {

#define TF_OPENSSL_FUNCTIONS(X) \
    X(EVP_MD_fetch)             \
    X(EVP_MD_free)              \
    X(EVP_MD_CTX_new)           \
    X(EVP_MD_CTX_free)          \
    X(EVP_DigestInit_ex2)       \
    X(EVP_DigestUpdate)         \
    X(EVP_DigestFinal_ex)       \
    X(ERR_get_error)            \
    X(ERR_clear_error)          \
    X(ERR_error_string_n)

struct OpenSSLFunctions {
#define TF_DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a name
    TF_OPENSSL_FUNCTIONS(TF_DECLARE)
#undef TF_DECLARE
};

// libcrypto of the major version the headers describe, opened once per process and never closed;
// why it could not be opened or lacks a function otherwise. Safe from any thread.
Expected<const OpenSSLFunctions*, std::string> openSSL();

// The functions once openSSL() has succeeded; for the deleters of objects it made.
const OpenSSLFunctions& openedOpenSSL();

}  // namespace tallyforge::BenchmarkRunner::detail
