/*
 * Recognises the --history option in both its spellings and pulls out its value;
 * historyOptionValue relies on isHistoryOption having accepted arguments[at] first.
 */
#include "cli/history_option.h"

namespace tallyforge::cli {
namespace {

constexpr std::string_view kOption = "--history";

}  // namespace

bool isHistoryOption(const std::string& argument) {
    return argument == kOption || (argument.size() > kOption.size() && argument.starts_with(kOption) &&
                                   argument[kOption.size()] == '=');
}

Expected<std::string, std::string> historyOptionValue(const std::vector<std::string>& arguments,
                                                      std::size_t& at) {
    const std::string& argument = arguments[at];
    std::string value;
    if (argument.size() > kOption.size()) {
        // Skips the nine characters of the option and the "=", so --history=runs.db gives runs.db;
        // a bare --history= gives an empty value and fails below without trying the next argument.
        value = argument.substr(kOption.size() + 1);
    } else if (at + 1 < arguments.size()) {
        value = arguments[++at];
    }
    if (value.empty()) return unexpected(std::string("--history needs a PostgreSQL URL or a SQLite file"));
    return value;
}

}  // namespace tallyforge::cli
