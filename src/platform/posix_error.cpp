#include "platform/posix_error.h"

#include <cstring>

namespace tallyforge {
namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer); take either.
[[maybe_unused]] const char* pickText(const char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] const char* pickText(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string systemErrorText(int code) {
    char buffer[256] = {};
    return pickText(strerror_r(code, buffer, sizeof buffer), buffer);
}

PosixError makePosixError(std::string_view operation, int code) {
    std::string description(operation);
    description += " failed: ";
    description += systemErrorText(code);
    return {code, std::move(description)};
}

}  // namespace tallyforge
