/*
 * Reads a text as a bounded decimal int, or gives none.
 */
#include "cli/whole_number.h"

#include <charconv>
#include <system_error>

namespace tallyforge::cli {

std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first unusable character, so the end test refuses "12x"; empty or
    // overflowing text sets the error.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tallyforge::cli
