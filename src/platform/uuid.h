#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tallyforge {

// A random 128-bit identifier; text form is the canonical upper-case UUID.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    std::string text() const;
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

// A version 4 (random) UUID from the kernel's random source.
Uuid makeUuidV4();

}  // namespace tallyforge
