#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyforge::BenchmarkRunner {

// The storage tests' data: bytes from a 64-bit linear congruential generator, each taken as the
// low 8 bits of (state >> shift) after advancing the state.
struct TestPattern {
    std::uint64_t seed;
    unsigned shift;
};

inline constexpr TestPattern kSequentialPattern{0x0DDC0FFEE15ED00DULL, 23};  // also the random test
inline constexpr TestPattern kRealSpeedPattern{0x51D55EEDCAFEF00DULL, 29};

// Fills `out` with the pattern started afresh from its seed.
void fillTestPattern(std::span<std::byte> out, TestPattern pattern);

}  // namespace tallyforge::BenchmarkRunner
