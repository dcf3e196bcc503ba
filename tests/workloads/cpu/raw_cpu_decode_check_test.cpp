/*
 * Checks the reference that vouches for single decoded rows. It is computed once from the raw
 * samples, with no frame number, and then judges row words that the engine decoded for several
 * frames; altered words, a word from another frame and edge rows must be turned down.
 */
#include "workloads/cpu/raw_cpu_decode_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "workloads/cpu/raw_cpu_decode.h"

namespace tallyforge::BenchmarkRunner {
namespace {

struct FrameSize {
    std::int64_t width;
    std::int64_t height;
};

class RawDecodeReferenceTest : public ::testing::TestWithParam<FrameSize> {};

// The reference folds the samples itself; the engine's rows, decoded in parallel, must agree with
// it in every frame, including the 4K frame the benchmark decodes.
TEST_P(RawDecodeReferenceTest, EveryFramesRowsFollowFromFrameZero) {
    const auto [width, height] = GetParam();
    const auto raw = makeSyntheticRawFrame(width, height);
    const std::span<const std::uint16_t> samples(raw.data(), raw.size());
    const RawDecodeReference reference = RawDecodeReference::compute(samples, width, height);
    for (const std::int64_t frame : {0, 1, 7, 2158}) {
        const std::vector<std::uint64_t> rows = decodeRawCPURows(samples, width, height, frame);
        // The first and last row have no word to check, so a height of 16 gives rows 1 to 14 and a
        // height of 3 gives row 1 alone.
        for (std::int64_t row = 1; row + 1 < height; ++row) {
            ASSERT_TRUE(reference.checkRow(frame, row, rows[static_cast<std::size_t>(row)]))
                << "frame " << frame << " row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RawDecodeReferenceTest,
                         ::testing::Values(FrameSize{256, 16}, FrameSize{130, 3}, FrameSize{4096, 2160}));

TEST(RawDecodeReference, OneFlippedBitOfOneRowNamesTheRowAndItsProcessor) {
    const auto raw = makeSyntheticRawFrame(512, 12);
    const std::span<const std::uint16_t> samples(raw.data(), raw.size());
    const RawDecodeReference reference = RawDecodeReference::compute(samples, 512, 12);
    const std::vector<std::uint64_t> rows = decodeRawCPURows(samples, 512, 12, 3);
    for (const int bit : {0, 40, 63}) {
        // The shifted one must be 64 bits wide for bits 40 and 63. The trailing 2 is the processor
        // number, which the error must hand back.
        const KnownAnswer answer = reference.checkRow(3, 5, rows[5] ^ (std::uint64_t{1} << bit), 2);
        ASSERT_FALSE(answer) << bit;
        EXPECT_EQ(answer.error().processor, 2);
        EXPECT_EQ(answer.error().detail, "frame 3 row 5: the row word differs");
    }
    // Another frame's word for the row is not this frame's.
    EXPECT_FALSE(reference.checkRow(4, 5, rows[5]));
}

TEST(RawDecodeReferenceDeath, AnEdgeRowIsNotDecoded) {
    const auto raw = makeSyntheticRawFrame(256, 8);
    const RawDecodeReference reference =
        RawDecodeReference::compute(std::span<const std::uint16_t>(raw.data(), raw.size()), 256, 8);
    // In a frame of 8 rows, 0 and 7 are the edges; asking for them ends the process instead of
    // returning a mismatch.
    EXPECT_DEATH((void)reference.checkRow(0, 0, 0), "interior row");
    EXPECT_DEATH((void)reference.checkRow(0, 7, 0), "interior row");
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
