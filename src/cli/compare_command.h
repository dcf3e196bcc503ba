#pragma once

// `tallyforge-cli compare BEFORE AFTER`: the comparison of two runs (run/run_comparison.h)
// printed as a table or as JSON.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "run/run_comparison.h"

namespace tallyforge::cli {

struct CompareOptions {
    std::string before;
    std::string after;
    bool json = false;
    std::optional<double> failOnSlower;  // percent
    std::optional<std::string> history;  // --history, for runs named by number, last or previous
};

// The arguments after "compare"; the error is one line.
Expected<CompareOptions, std::string> parseCompareArguments(const std::vector<std::string>& arguments);

std::string comparisonText(const Comparison& comparison, const std::string& beforeName,
                           const std::string& afterName);
nlohmann::ordered_json comparisonJSON(const Comparison& comparison, const std::string& beforeName,
                                      const std::string& afterName);

// The whole command: 0, 1 when --fail-on-slower finds a benchmark slower by more than its
// percentage or a kept run's history cannot be read (as `history` exits), 2 with one line on
// `err` for bad arguments or input.
int runCompare(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tallyforge::cli
