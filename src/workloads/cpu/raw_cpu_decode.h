#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "model/answer_checking.h"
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

// Parallelism of one decode run. The defaults are the benchmark's; the scaling bench pins the
// thread count, and tests ask for a fixed number of frames.
struct RawCPUDecodeSettings {
    double targetSeconds = 18.0;
    std::optional<int> threads;  // absent: every active processor; else at least 1
    // Exactly this many frames (at least 1), whatever the time: for reference checksums.
    std::optional<std::int64_t> frames;
    // Which row words are compared with the known answer: every timed row's, or one per team
    // member after the span.
    WorkCheck check;
};

// Builds the 4K frame once, then decodes frames 0, 1, 2 ... until targetSeconds have passed or
// `stop` is requested. The team's threads take rows one after another from frame to frame, never
// waiting for a frame to finish: a frame counts once all its rows are done before the deadline,
// frames still incomplete at the end are dropped, and at least one frame always counts. Frame 0,
// decoded on one thread before the span, is the known answer; a row word that differs from it is
// a failed outcome naming the team member. Otherwise only a refused thread fails.
BenchmarkOutcome runRawCPUDecode(const std::stop_token& stop, double targetSeconds = 18.0);
BenchmarkOutcome runRawCPUDecode(const std::stop_token& stop, const RawCPUDecodeSettings& settings);

}  // namespace tallyforge::BenchmarkRunner
