#pragma once

// What libpq reads in a connection text (a "postgresql://" URL or "key=value" words), so that
// the text can be shown without its secrets: libpq finds them (every option it marks as a
// password), this only locates where the text spells them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyforge::history {

struct ConnectionSecrets {
    // libpq reads the text as the connection it names. False when it cannot (or libpq is not
    // there): the secrets below are then a cautious guess that hides more than less.
    bool readable = false;
    // libpq reads the URL's user part as a host and path: a password holding an unencoded '/'.
    bool misread = false;
    std::vector<std::string> values;                         // each secret as libpq reads it
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // where the text spells one: offset, length
    std::string problem;  // libpq's word on an unreadable text, with every secret hidden
};

ConnectionSecrets connectionSecrets(std::string_view text);

// `text` with every secret replaced by "***".
std::string maskedConnectionText(std::string_view text);

// `message` with each secret of `secrets`, as libpq reads it or as the text spells it, replaced
// by "***": libpq's errors may repeat any part of the text.
std::string withoutSecrets(std::string message, const ConnectionSecrets& secrets, std::string_view text);

}  // namespace tallyforge::history
