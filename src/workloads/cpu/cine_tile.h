#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "model/answer_checking.h"
#include "model/records.h"
#include "workloads/cpu/scene_distance.h"

namespace tallyforge::BenchmarkRunner {

// A linear colour or throughput.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class SceneMaterial { sphere, ground };

// Where one sphere-traced ray ended. `t` already includes the step taken after the last evaluation.
struct MarchResult {
    double t = 0;
    int evaluations = 0;
    bool escaped = false;  // t went past the far limit
    SceneMaterial material = SceneMaterial::ground;
};

// Samples traced per pixel; the rate counts every one.
inline constexpr int cineSamplesPerPixel = 4;

// Frame size and parallelism of one render run. The defaults are the benchmark's; tests shrink the
// frame, and the scaling bench pins the thread count.
struct CineTileSettings {
    double targetSeconds = 20.0;
    int width = 960;             // at least 1
    int height = 540;            // at least 1
    std::optional<int> threads;  // absent: every active processor; else at least 1
    // Exactly this many frames (at least 1), whatever the time: for reference checksums.
    std::optional<std::int64_t> frames;
    // Which rows are compared with the reference frame: every timed row, or one per team member
    // after the span.
    WorkCheck check;
};

// Renders frames until targetSeconds have passed or `stop` is requested. The team's threads take
// rows one after another from frame to frame, never waiting for a frame to finish: a frame counts
// once all its rows are done before the deadline, and frames still incomplete at the end are
// dropped. A stop is looked at after every row; the first frame is always completed and counted.
// The frame is rendered once before the span as the known answer; a rendered row that differs
// from it is a failed outcome naming the team member. Otherwise only a refused thread or memory
// gives a failed outcome.
BenchmarkOutcome runCineTile(const std::stop_token& stop, double targetSeconds = 20.0);
BenchmarkOutcome runCineTile(const std::stop_token& stop, const CineTileSettings& settings);

// Primary ray of sample s (0 .. 3) through pixel (column, row) of a width x height frame, unit
// length. Row 0 looks downward: no vertical flip.
Vec3 cinePrimaryRay(int column, int row, int sample, int width = 960, int height = 540);

// March from `origin` along `direction` through the built-in scene, or through `scene`.
MarchResult marchScene(const Vec3& origin, const Vec3& direction);
MarchResult marchScene(const Vec3& origin, const Vec3& direction, const SceneModel& scene);

// Colour of one sample after up to three bounces, before the square root.
Rgb traceSample(const Vec3& origin, const Vec3& direction);
Rgb traceSample(const Vec3& origin, const Vec3& direction, const SceneModel& scene);

// The four samples of one pixel, averaged, square-rooted and packed as 0xFFRRGGBB.
std::uint32_t renderCinePixel(int column, int row, int width = 960, int height = 540);

// Renders every row of a width x height frame into `pixels` (row-major, width x height entries),
// one parallel iteration per row on `threads` threads, and returns the frame hash. Once `stop` is
// requested the rows not yet begun are skipped, and the frame (incomplete) must not be counted.
std::uint32_t renderCineFrame(std::span<std::uint32_t> pixels, int width, int height, int threads,
                              const std::stop_token& stop = {});

// Hash over every 997th pixel of a rendered frame.
std::uint32_t cineFrameHash(std::span<const std::uint32_t> pixels);

// The frame hash taken row by row: h = h x 1664525 + p + 1013904223 over the sampled pixels is
// the sum of (p + 1013904223) x 1664525^(samples after p), so each row adds its own term and the
// wrapping sum of all rows' terms, in any order, is cineFrameHash of the frame.
class CineRowHasher {
public:
    CineRowHasher(int width, int height);
    // The term of row `row` whose pixels are `line` (width entries).
    std::uint32_t term(int row, std::span<const std::uint32_t> line) const;

private:
    std::int64_t width_;
    std::vector<std::uint32_t> weights_;  // multiplier power of each sampled pixel
};

}  // namespace tallyforge::BenchmarkRunner
