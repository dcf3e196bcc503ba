#include "workloads/cpu/raw_cpu_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "model/text_rules.h"
#include "platform/check.h"
#include "platform/parallel_for.h"
#include "platform/timed_loop.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr std::int64_t kWidth = 4096;
constexpr std::int64_t kHeight = 2160;
constexpr std::int64_t kColumnStride = 64;
constexpr float kRed = 1.38f;
constexpr float kRedFromVertical = -0.18f;
constexpr float kGreen = 0.54f;
constexpr float kBlue = 0.82f;
constexpr float kBlueFromHorizontal = 0.22f;
constexpr float kGamma = 0.4545f;
constexpr float kScale = 65535.0f;
constexpr float kPairScale = 131070.0f;
constexpr std::uint64_t kRowMultiplier = 1664525u;
constexpr double kScoreMultiplier = 1050.0;

void require(bool condition, const char* what) {
    requireThat(condition, "raw decode", what);
}

float unit(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

void requireFrame(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t height) {
    require(width >= 0 && height >= 0, "non-negative frame size");
    require(width == 0 || height <= std::numeric_limits<std::int64_t>::max() / width, "frame size fits");
    require(raw.size() >= static_cast<std::size_t>(width * height), "raw holds width x height samples");
}

std::uint64_t decodeRow(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t y,
                        std::int64_t frame) {
    std::uint64_t acc = static_cast<std::uint64_t>(frame) + static_cast<std::uint64_t>(y);
    for (std::int64_t x = kColumnStride; x <= width - 2; x += kColumnStride) {
        acc = acc * kRowMultiplier + decodeRawCPUSample(raw, width, x, y);
    }
    return acc;
}

}  // namespace

MappedVector<std::uint16_t> makeSyntheticRawFrame(std::int64_t width, std::int64_t height) {
    require(width >= 0 && height >= 0, "non-negative frame size");
    MappedVector<std::uint16_t> raw(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::uint64_t n = i;
        raw[i] = static_cast<std::uint16_t>(((n * 257) % 65536) ^ ((n >> 5) % 65536) ^ 0x2D31);
    }
    return raw;
}

std::uint32_t decodeRawCPUSample(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t x,
                                 std::int64_t y) {
    const auto i = static_cast<std::size_t>(y * width + x);
    const auto w = static_cast<std::size_t>(width);
    // Neighbour pairs are summed as integers first; the sum is exact in single precision.
    const float c = static_cast<float>(raw[i]) / kScale;
    const float h = static_cast<float>(raw[i - 1] + raw[i + 1]) / kPairScale;
    const float v = static_cast<float>(raw[i - w] + raw[i + w]) / kPairScale;
    const float r = unit(c * kRed + v * kRedFromVertical);
    const float g = unit((h + v) * kGreen);
    const float b = unit(c * kBlue + h * kBlueFromHorizontal);
    const float out = (powf(r, kGamma) + powf(g, kGamma) + powf(b, kGamma)) * kScale;
    return static_cast<std::uint32_t>(out);
}

std::vector<std::uint64_t> decodeRawCPURows(std::span<const std::uint16_t> raw, std::int64_t width,
                                            std::int64_t height, std::int64_t frame) {
    requireFrame(raw, width, height);
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(height), 0);
    if (height < 3) return rows;
    // Iteration k decodes row k + 1 and writes only that row's word.
    parallelFor(height - 2, [&](std::int64_t k) {
        rows[static_cast<std::size_t>(k + 1)] = decodeRow(raw, width, k + 1, frame);
    });
    return rows;
}

std::uint64_t decodeRawCPUFrame(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t height,
                                std::int64_t frame) {
    std::uint64_t result = 0;
    for (const std::uint64_t word : decodeRawCPURows(raw, width, height, frame)) result ^= word;
    return result;
}

BenchmarkOutcome runRawCPUDecode(std::stop_token stop, double targetSeconds) {
    const MappedVector<std::uint16_t> raw = makeSyntheticRawFrame(kWidth, kHeight);

    std::int64_t frames = 0;
    std::uint64_t checksum = 0;
    const double elapsed = runTimedLoop(stop, targetSeconds, [&] {
        checksum ^= decodeRawCPUFrame(raw, kWidth, kHeight, frames);
        ++frames;
        return true;
    });
    const double fps = static_cast<double>(frames) / elapsed;

    BenchmarkOutcome outcome;
    outcome.status = OutcomeStatus::ok;
    outcome.score = fps * kScoreMultiplier;
    outcome.primary = {"Decode", format(fps, 2), "FPS"};
    outcome.secondary = MeasurementLine{"Frame", "4K DCI", "RAW"};
    outcome.duration = elapsed;
    outcome.detail =
        "Synthetic RAW CPU decode: 16-bit Bayer, simple demosaic, color transform, and gamma. Checksum " +
        checksumText(checksum) + ".";
    return outcome;
}

}  // namespace tallyforge::BenchmarkRunner
