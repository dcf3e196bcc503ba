#pragma once

// Text hygiene for values read from the kernel and from files: they are bytes, not text.

#include <string>
#include <string_view>

namespace tallyforge {

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD.
std::string repairUTF8(std::string_view bytes);

// `text` without white space and line breaks at either end (ASCII and the Unicode space
// separators, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR). `text` must be valid UTF-8.
std::string_view trimWhitespace(std::string_view text);

}  // namespace tallyforge
