#pragma once

// The known answer of the tile render: every frame is the same fixed frame, rendered once before
// the timed span, so each row a team member renders is compared pixel for pixel with that frame's
// row (the frame hash samples one pixel in 997, a row check sees every pixel).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/known_answer.h"

namespace tallyforge::BenchmarkRunner {

class CineTileReference {
public:
    // The width x height frame rendered with renderCineFrame on `threads` threads (at least 1).
    static CineTileReference compute(int width, int height, int threads);
    // A frame rendered elsewhere (row-major, width x height pixels), for tests.
    static CineTileReference fromPixels(int width, int height, std::vector<std::uint32_t> pixels);

    // Whether `line` (width pixels) is row `row` of the frame; a difference names its column and
    // `processor`, the team member that rendered it. A row outside the frame aborts.
    KnownAnswer checkRow(int row, std::span<const std::uint32_t> line,
                         std::optional<int> processor = std::nullopt) const;

    // Whether `hash` is the reference frame's cineFrameHash.
    KnownAnswer checkFrameHash(std::uint32_t hash) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t hash_ = 0;
};

}  // namespace tallyforge::BenchmarkRunner
