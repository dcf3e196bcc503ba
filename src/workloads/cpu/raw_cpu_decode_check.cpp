/*
 * Precomputes frame 0's row words and the per-frame increment, from which rowWord derives the
 * expected word of any frame and checkRow judges a decoded one. The fold is written out here
 * separately from decodeRow, so stride, multiplier, column bound and starting value must stay
 * equal in both, or correct rows would be reported as mismatches.
 */
#include "workloads/cpu/raw_cpu_decode_check.h"

#include <limits>
#include <string>

#include "platform/check.h"
#include "workloads/cpu/raw_cpu_decode.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// The decode's fold: every 64th sample from column 64 to width - 2, acc = acc x 1664525 + sample.
constexpr std::int64_t columnStride = 64;
constexpr std::uint64_t rowMultiplier = 1664525U;

}  // namespace

RawDecodeReference RawDecodeReference::compute(std::span<const std::uint16_t> raw, std::int64_t width,
                                               std::int64_t height) {
    requireThat(width >= 0 && height >= 0 &&
                    (width == 0 || height <= std::numeric_limits<std::int64_t>::max() / width) &&
                    raw.size() >= static_cast<std::size_t>(width * height),
                "RawDecodeReference::compute", "raw holds width x height samples");
    RawDecodeReference reference;
    reference.frameZero_.assign(static_cast<std::size_t>(height), 0);
    // (frame + row) is multiplied once per sample: a frame adds multiplier^samples to each word.
    std::uint64_t step = 1;
    // With two samples, ((f + y)m + a)m + b equals f x m^2 plus frame 0's word, so step is m^2.
    // Unsigned wraparound keeps this exact modulo 2^64.
    for (std::int64_t x = columnStride; x <= width - 2; x += columnStride) step *= rowMultiplier;
    reference.frameStep_ = step;
    // Heights below 3 skip the loop and leave the table zero.
    for (std::int64_t y = 1; y + 1 < height; ++y) {
        auto acc = static_cast<std::uint64_t>(y);
        for (std::int64_t x = columnStride; x <= width - 2; x += columnStride) {
            acc = acc * rowMultiplier + decodeRawCPUSample(raw, width, x, y);
        }
        reference.frameZero_[static_cast<std::size_t>(y)] = acc;
    }
    return reference;
}

std::uint64_t RawDecodeReference::rowWord(std::int64_t frame, std::int64_t row) const {
    // Keeps the zero entries of the first and last row from serving as answers, and the index in
    // range.
    requireThat(row >= 1 && row + 1 < static_cast<std::int64_t>(frameZero_.size()),
                "RawDecodeReference::rowWord", "an interior row");
    return frameZero_[static_cast<std::size_t>(row)] + static_cast<std::uint64_t>(frame) * frameStep_;
}

KnownAnswer RawDecodeReference::checkRow(std::int64_t frame, std::int64_t row, std::uint64_t word,
                                         std::optional<int> processor) const {
    if (word == rowWord(frame, row)) return {};
    return unexpected(AnswerMismatch::computed(
        "frame " + std::to_string(frame) + " row " + std::to_string(row) + ": the row word differs",
        processor));
}

}  // namespace tallyforge::BenchmarkRunner
