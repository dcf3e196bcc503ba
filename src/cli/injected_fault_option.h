#pragma once

// The runner's fault seam, for tests only: TALLYFORGE_TEST_FAULT=<benchmark id>:<loop> makes that
// benchmark's pass in that stability loop wrong on purpose (run/injected_fault.h). Nothing else
// reads the variable, and a stability test run with it says so before its first loop.

#include <optional>
#include <string>

#include "platform/expected.h"
#include "run/injected_fault.h"

namespace tallyforge::cli {

inline constexpr const char* injectedFaultVariable = "TALLYFORGE_TEST_FAULT";

// The fault `value` names: none for an absent or empty value; an error text for anything else
// that is not "<id>:<loop>" with an id that can be made wrong and a loop of 1 or more.
Expected<std::optional<InjectedFault>, std::string> parseInjectedFault(const char* value);

// "Test fault (TALLYFORGE_TEST_FAULT): CPU Multi-Core is made wrong in loop 2"
std::string injectedFaultNotice(const InjectedFault& fault);

}  // namespace tallyforge::cli
