#pragma once

#include <optional>
#include <string_view>

namespace tallyforge::cli {

// `text` as a whole number from `lowest` to `highest` (both included), every character a digit
// of it (a sign only in front); none otherwise.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest);

}  // namespace tallyforge::cli
