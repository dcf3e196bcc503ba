#pragma once

#include <string>
#include <string_view>

namespace tallyforge {

// A failed system call as a value: the errno it left and a sentence for the user,
// "<operation> failed: <the system's text for the code>".
struct PosixError {
    int code = 0;
    std::string description;
    friend bool operator==(const PosixError&, const PosixError&) = default;
};

// The C library's text for an errno value (thread-safe, unlike strerror).
std::string systemErrorText(int code);

// "<operation> failed: " + systemErrorText(code), carrying `code`.
PosixError makePosixError(std::string_view operation, int code);

}  // namespace tallyforge
