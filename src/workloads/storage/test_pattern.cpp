/*
 * Generates repeatable test data: the same seed and shift give the same bytes in each call.
 */
#include "workloads/storage/test_pattern.h"

namespace tallyforge::BenchmarkRunner {

void fillTestPattern(std::span<std::byte> out, TestPattern pattern) {
    std::uint64_t state = pattern.seed;
    for (std::byte& byte : out) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on.
        state = state * 0x27BB2EE687B0B0FDULL + 0xB504F32DULL;
        byte = static_cast<std::byte>(state >> pattern.shift);
    }
}

}  // namespace tallyforge::BenchmarkRunner
