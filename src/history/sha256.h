#pragma once

// SHA-256 (FIPS 180-4) of a few hundred bytes: the machine id's digest and a run's key. Done
// here rather than through libcrypto, whose first digest pages in megabytes of its code and
// providers into a process that only wants to read its history.

#include <array>
#include <string>
#include <string_view>

namespace tallyforge::history {

std::array<unsigned char, 32> sha256(std::string_view bytes);

// Lower-case hex of sha256(bytes).
std::string sha256Hex(std::string_view bytes);

}  // namespace tallyforge::history
