#pragma once

// --history URL, taken the same way by every command that reads or keeps runs.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/expected.h"

namespace tallyforge::cli {

// Whether `argument` is --history or --history=VALUE.
bool isHistoryOption(const std::string& argument);

// The value of the --history option at arguments[at]: after "=", else the next argument (then
// `at` moves onto it). The error, when the value is missing or empty, is one line.
Expected<std::string, std::string> historyOptionValue(const std::vector<std::string>& arguments,
                                                      std::size_t& at);

}  // namespace tallyforge::cli
