/*
 * Keeps one finished frame and compares later rows and frame hashes with it. Both factories end in
 * fromPixels, which sets size, pixels and hash together; the two checks only read them. A match
 * returns an empty result, and a mismatch returns text giving the computed and the expected value.
 */
#include "workloads/cpu/cine_tile_check.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/check.h"
#include "workloads/cpu/cine_tile.h"

namespace tallyforge::BenchmarkRunner {
namespace {

std::string pixelText(std::uint32_t pixel) {
    // "0x", eight hex digits and the terminator take 11 bytes, so the text is never cut.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", pixel);
    return text;
}

}  // namespace

CineTileReference CineTileReference::compute(int width, int height, int threads) {
    // Checked before the casts below, which would turn a negative size into a huge one.
    requireThat(width >= 1 && height >= 1 && threads >= 1, "CineTileReference::compute",
                "a frame of at least 1 x 1 on at least one thread");
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    (void)renderCineFrame(pixels, width, height, threads);
    // The hash returned by the render is dropped because fromPixels takes it again from the
    // pixels.
    return fromPixels(width, height, std::move(pixels));
}

CineTileReference CineTileReference::fromPixels(int width, int height, std::vector<std::uint32_t> pixels) {
    requireThat(width >= 1 && height >= 1 &&
                    pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                "CineTileReference::fromPixels", "width x height pixels");
    CineTileReference reference;
    reference.width_ = width;
    reference.height_ = height;
    // Must come before the move, which takes the pixels away.
    reference.hash_ = cineFrameHash(pixels);
    reference.pixels_ = std::move(pixels);
    return reference;
}

KnownAnswer CineTileReference::checkRow(int row, std::span<const std::uint32_t> line,
                                        std::optional<int> processor) const {
    requireThat(row >= 0 && row < height_ && line.size() == static_cast<std::size_t>(width_),
                "CineTileReference::checkRow", "a whole row of the frame");
    // Row 2 of a 960-wide frame starts at pixel 1920; the check above keeps the span inside the
    // frame.
    const std::span<const std::uint32_t> expected(
        pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_), line.size());
    // Stops at the leftmost difference, so one bad row gives one message.
    for (std::size_t column = 0; column < line.size(); ++column) {
        if (line[column] != expected[column]) {
            return unexpected(AnswerMismatch::computed(
                "row " + std::to_string(row) + " column " + std::to_string(column) + ": pixel " +
                    pixelText(line[column]) + " instead of " + pixelText(expected[column]),
                processor));
        }
    }
    return {};
}

KnownAnswer CineTileReference::checkFrameHash(std::uint32_t hash) const {
    if (hash == hash_) return {};
    return unexpected(
        AnswerMismatch::computed("frame hash " + pixelText(hash) + " instead of " + pixelText(hash_)));
}

}  // namespace tallyforge::BenchmarkRunner
