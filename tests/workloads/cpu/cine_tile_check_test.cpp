#include "workloads/cpu/cine_tile_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "workloads/cpu/cine_tile.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr int width = 48;
constexpr int height = 27;

// A row as a team member renders it, pixel by pixel.
std::vector<std::uint32_t> renderedRow(int row) {
    std::vector<std::uint32_t> line(width);
    for (int column = 0; column < width; ++column) line[column] = renderCinePixel(column, row, width, height);
    return line;
}

TEST(CineTileReference, EveryRowAndTheFrameHashAsTheRenderMakesThem) {
    const CineTileReference reference = CineTileReference::compute(width, height, 3);
    for (int row = 0; row < height; ++row) EXPECT_TRUE(reference.checkRow(row, renderedRow(row))) << row;
    std::vector<std::uint32_t> frame(std::size_t{width} * height);
    // The same frame from one thread as the reference's three.
    EXPECT_TRUE(reference.checkFrameHash(renderCineFrame(frame, width, height, 1)));
}

TEST(CineTileReference, OneFlippedBitOfOnePixelNamesItsColumnAndProcessor) {
    const CineTileReference reference = CineTileReference::compute(width, height, 2);
    // Columns the frame hash does not sample as well as those it does.
    for (const int column : {0, 5, width - 1}) {
        auto line = renderedRow(13);
        line[static_cast<std::size_t>(column)] ^= 1U << 9;
        const KnownAnswer answer = reference.checkRow(13, line, 4);
        ASSERT_FALSE(answer) << column;
        EXPECT_EQ(answer.error().processor, 4);
        EXPECT_EQ(answer.error().detail.rfind("row 13 column " + std::to_string(column) + ": pixel ", 0), 0U)
            << answer.error().detail;
    }
}

TEST(CineTileReference, AnotherFramesHashIsNotTheAnswer) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    const std::uint32_t hash = renderCineFrame(pixels, width, height, 2);
    pixels[997] ^= 1;  // a sampled pixel
    const CineTileReference altered = CineTileReference::fromPixels(width, height, pixels);
    EXPECT_FALSE(altered.checkFrameHash(hash));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
