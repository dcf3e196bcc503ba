#pragma once

// The known answer of RAW CPU Decode: every frame decodes the same fixed RAW frame; a row's word
// starts from (frame + row) and folds the row's decoded samples, so the word of any frame follows
// from frame 0's by one multiply-add. Frame 0 is decoded once, sample by sample on one thread,
// before the timed span, and each row word is compared with it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/known_answer.h"

namespace tallyforge::BenchmarkRunner {

class RawDecodeReference {
public:
    // Frame 0's row words of the width x height frame `raw`, from decodeRawCPUSample one sample
    // after another on the calling thread. `raw` holds width x height samples.
    static RawDecodeReference compute(std::span<const std::uint16_t> raw, std::int64_t width,
                                      std::int64_t height);

    // Whether `word` is row `row`'s word in frame `frame`; a difference names the row, the frame
    // and `processor`, the team member that decoded it. Rows 1 .. height-2 are decoded; any other
    // row aborts.
    KnownAnswer checkRow(std::int64_t frame, std::int64_t row, std::uint64_t word,
                         std::optional<int> processor = std::nullopt) const;

    // Row `row`'s word in frame `frame`.
    std::uint64_t rowWord(std::int64_t frame, std::int64_t row) const;

private:
    std::vector<std::uint64_t> frameZero_;  // per row; the first and the last are 0
    std::uint64_t frameStep_ = 0;           // what one more frame adds to every row's word
};

}  // namespace tallyforge::BenchmarkRunner
