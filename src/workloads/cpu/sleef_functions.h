#pragma once

// SLEEF's two vector routines the production mix calls, reached through libsleef opened on first
// use rather than linked, so the desktop window does not map it until a CPU benchmark runs.

#if defined(__x86_64__) || defined(__i386__)

#include <sleef.h>

#include <string>

#include "platform/expected.h"

namespace tallyforge::BenchmarkRunner::detail {

struct SleefTrig {
    decltype(&::Sleef_sinf4_u35) sinf4 = nullptr;
    decltype(&::Sleef_cosf4_u35) cosf4 = nullptr;
};

// libsleef of the major version the header describes, opened once per process and never closed;
// why it could not be opened or lacks a routine otherwise. Safe from any thread.
Expected<const SleefTrig*, std::string> openSleef();

}  // namespace tallyforge::BenchmarkRunner::detail

#endif
