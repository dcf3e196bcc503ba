#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "model/records.h"
#include "platform/mapped_allocator.h"

namespace tallyforge::BenchmarkRunner {

// The synthetic 16-bit Bayer-like frame, row-major: sample i =
// ((i * 257) mod 65536) XOR ((i >> 5) mod 65536) XOR 0x2D31. The defaults are 4K DCI. Mapped
// memory of its own, returned to the system when the frame is destroyed.
MappedVector<std::uint16_t> makeSyntheticRawFrame(std::int64_t width = 4096, std::int64_t height = 2160);

// The decoded value of sample x of row y: cross-shaped neighbour average, colour transform and
// gamma, summed over the three channels and scaled to 0 .. 3 x 65535. x and y must be interior.
std::uint32_t decodeRawCPUSample(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t x,
                                 std::int64_t y);

// One word per row of frame `frame`: rows 1 .. height-2 decoded in parallel, the first and the last
// row left 0. `raw` holds width x height samples (a smaller span is a caller's bug and aborts).
std::vector<std::uint64_t> decodeRawCPURows(std::span<const std::uint16_t> raw, std::int64_t width,
                                            std::int64_t height, std::int64_t frame);

// XOR of the row words of decodeRawCPURows.
std::uint64_t decodeRawCPUFrame(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t height,
                                std::int64_t frame);

// Builds the 4K frame once, then decodes frames 0, 1, 2 ... until targetSeconds have passed,
// checking `stop` after each frame; at least one frame always runs. Never fails: always `ok`.
BenchmarkOutcome runRawCPUDecode(std::stop_token stop, double targetSeconds = 18.0);

}  // namespace tallyforge::BenchmarkRunner
