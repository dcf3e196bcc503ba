#pragma once

// The known answer of Memory Stream: every pass writes C = A + B x s, so a strided sample of what
// a pass wrote is recomputed from its inputs, which the pass left untouched.

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/known_answer.h"

namespace tallyforge::BenchmarkRunner {

namespace detail {
class StreamArrays;
}

// The elements between two sampled ones: 3,907 samples of the standard 16,000,000, a few
// thousand cache lines against a pass's three million.
inline constexpr std::size_t triadSampleStride = 4096;

// Compares written[i] bit for bit with source[i] + scaled[i] * s (a single-precision multiply,
// then an add, unfused) for i = 0, stride, 2 x stride ... and the last element. The three spans
// have one length; `stride` is at least 1. The first difference names its element and values.
KnownAnswer checkTriadSample(std::span<const float> written, std::span<const float> source,
                             std::span<const float> scaled, float s, std::size_t stride = triadSampleStride);

// The pass just run by `arrays.runPass(pass)`: what it wrote is now the source, its input the
// destination (the roles exchanged after it).
KnownAnswer checkTriadPass(const detail::StreamArrays& arrays, std::int64_t pass,
                           std::size_t stride = triadSampleStride);

}  // namespace tallyforge::BenchmarkRunner
