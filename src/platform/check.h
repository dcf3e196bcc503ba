#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace tallyforge {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Where std::source_location cannot be had (clang 14, which the tidy check runs, over GCC 12's
// library): the same answers from the builtins both compilers have.
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept {
        return {file, line, function};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};
#endif

// Prints "<area>: precondition failed: <what> (<file>:<line>, <function>)" and aborts.
[[noreturn]] void preconditionFailed(const char* area, const char* what, SourceLocation where);

// A broken precondition is a bug of the calling code, never a fault of the machine: it prints
// "<area>: precondition failed: <what> (<file>:<line>, <function>)", the place being the caller's,
// and aborts. Machine faults are values, not checks. Always on, also in release builds. Inline, so
// the compiler and the static analyser see that nothing after a failed check runs.
inline void requireThat(bool condition, const char* area, const char* what,
                        SourceLocation where = SourceLocation::current()) {
    if (!condition) preconditionFailed(area, what, where);
}

}  // namespace tallyforge
