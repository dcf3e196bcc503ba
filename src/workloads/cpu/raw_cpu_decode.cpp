/*
 * Decodes one synthetic raw frame again and again on a team of threads and turns finished frames
 * per second into a score. Each unit of the timed loop is one interior row: decodeRow folds the
 * samples of decodeRawCPUSample into a word, and the loop XORs the words into the checksum. The
 * reference comes from the same samples, before the span starts. Row checks run either inside the
 * loop or after it; both record into one shared mismatch, which is looked at before any other
 * failure.
 */
#include "workloads/cpu/raw_cpu_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

#include "model/text_rules.h"
#include "platform/check.h"
#include "platform/free_running_loop.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "platform/unit_timings.h"
#include "platform/worker_team.h"
#include "workloads/cpu/raw_cpu_decode_check.h"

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
// A row is a couple of microseconds of work: threads taking rows one by one would queue on the
// shared row counter, so each takes this many at a time.
constexpr std::int64_t rowsPerClaim = 8;

void require(bool condition, const char* what) {
    requireThat(condition, "raw decode", what);
}

// Clamps to 0 .. 1. The lower bound matters to powf: a black centre between white vertical
// neighbours gives red -0.18, and a negative base with a fractional exponent yields NaN.
float unit(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

void requireFrame(std::span<const std::uint16_t> raw, std::int64_t width, std::int64_t height) {
    require(width >= 0 && height >= 0, "non-negative frame size");
    // Divides rather than multiplies, so the test itself cannot overflow, and must precede the
    // product below. Width 0 is accepted first because it would be the divisor.
    require(width == 0 || height <= std::numeric_limits<std::int64_t>::max() / width, "frame size fits");
    require(raw.size() >= static_cast<std::size_t>(width * height), "raw holds width x height samples");
}

// Frame and row enter only through the starting sum; everything after wraps modulo 2^64. A width
// of 4096 folds 63 samples, columns 64 to 4032, and the bound width - 2 keeps the right neighbour
// inside the row. Below width 66 no sample is folded and the word is frame + y.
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
        // For i = 64 this is 0x4040 ^ 0x0002 ^ 0x2D31 = 0x6D73.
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
    // One division both averages the pair and scales it to 0 .. 1: 65535 + 65535 becomes 1.0.
    const float h = static_cast<float>(raw[i - 1] + raw[i + 1]) / kPairScale;
    const float v = static_cast<float>(raw[i - w] + raw[i + w]) / kPairScale;
    const float r = unit(c * kRed + v * kRedFromVertical);
    // h + v can reach 2, so white neighbours give 1.08 before the clamp.
    const float g = unit((h + v) * kGreen);
    const float b = unit(c * kBlue + h * kBlueFromHorizontal);
    // Each channel adds at most 65535, so the sum stays within 196605 and the conversion below
    // only drops the fraction.
    const float out = (powf(r, kGamma) + powf(g, kGamma) + powf(b, kGamma)) * kScale;
    return static_cast<std::uint32_t>(out);
}

std::vector<std::uint64_t> decodeRawCPURows(std::span<const std::uint16_t> raw, std::int64_t width,
                                            std::int64_t height, std::int64_t frame) {
    requireFrame(raw, width, height);
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(height), 0);
    // Without an interior row there is nothing to decode; the loop below then has at least one
    // iteration.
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
    // XOR ignores order, and the zero words of the first and last row leave it unchanged.
    for (const std::uint64_t word : decodeRawCPURows(raw, width, height, frame)) result ^= word;
    return result;
}

BenchmarkOutcome runRawCPUDecode(const std::stop_token& stop, double targetSeconds) {
    RawCPUDecodeSettings settings;
    settings.targetSeconds = targetSeconds;
    return runRawCPUDecode(stop, settings);
}

BenchmarkOutcome runRawCPUDecode(const std::stop_token& stop, const RawCPUDecodeSettings& settings) {
    const int threads = settings.threads.value_or(activeProcessorCount());
    require(threads >= 1, "at least one thread");
    require(!settings.frames || *settings.frames >= 1, "at least one frame");
    try {
        const MappedVector<std::uint16_t> raw = makeSyntheticRawFrame(kWidth, kHeight);
        const std::span<const std::uint16_t> samples(raw.data(), raw.size());
        constexpr std::int64_t rowsPerFrame = kHeight - 2;  // the first and the last row stay 0
        const WorkCheck& check = settings.check;
        // The known answer, decoded on this thread before anything is timed.
        const RawDecodeReference reference = [&] {
            // Charges the reference decode to the check's cost. With skipForBench the reference
            // stays empty and rowWord aborts for any row, so verifyEveryUnit must not be set along
            // with it.
            const CheckTimer timer(check.cost);
            return check.skipForBench ? RawDecodeReference{}
                                      : RawDecodeReference::compute(samples, kWidth, kHeight);
        }();
        FirstMismatch mismatch;
        const auto checkedRow = [&](std::int64_t unit, std::int64_t frame, std::int64_t row,
                                    std::uint64_t word, int slot) {
            const CheckTimer timer(check.cost, slot);
            // Flips one bit, bit 6 for unit 70, to provoke a mismatch. The word is a by-value
            // copy, so the caller's word keeps its value.
            if (check.corrupts(unit)) word ^= 1ULL << (unit % 64);
            return !mismatch.differs(reference.checkRow(frame, row, word, slot));
        };
        // Only signals the loop that the unit failed. The reported text comes from
        // mismatchOutcome, which is why mismatch.any() is tested before the loop's failure.
        const auto mismatchFailure = [] { return unexpected(Failure("computation error")); };
        const auto mismatchOutcome = [&] {
            return BenchmarkOutcome::failed(
                mismatchText(BenchmarkID::rawCPUDecode, *mismatch.first(), check.loop));
        };
        WorkerTeam team(threads);
        TimedSpan span;
        span.targetSeconds = settings.targetSeconds;
        // The limit counts rows, not frames: 3 frames are 6474 units.
        if (settings.frames) span.unitLimit = *settings.frames * rowsPerFrame;
        // Every counted frame's time, for the pass's p50 / p99.
        span.itemTimes = openUnitTimings("frame", UnitTimingKind::frame, threads);
        // Unit n decodes row n mod 2158 + 1 of frame n / 2158. A frame counts when its last row is
        // done; frames incomplete at the end are dropped.
        const FreeRunningResult run =
            runFreeRunningLoop(team, stop, span, {rowsPerFrame, UnitFold::exclusiveOr, rowsPerClaim},
                               [&](std::int64_t unit, int slot) -> Expected<std::uint64_t, Failure> {
                                   // Units 0 .. 2157 are rows 1 .. 2158 of frame 0, and unit 2158
                                   // is row 1 of frame 1.
                                   const std::int64_t row = unit % rowsPerFrame + 1;
                                   const std::int64_t frame = unit / rowsPerFrame;
                                   const std::uint64_t word = decodeRow(samples, kWidth, row, frame);
                                   if (check.verifyEveryUnit && !checkedRow(unit, frame, row, word, slot))
                                       return mismatchFailure();
                                   return word;
                               });
        if (mismatch.any()) return mismatchOutcome();
        if (run.failure)
            return BenchmarkOutcome::failed("The RAW decode could not run: " + run.failure->text() + ".");
        // Outside the span: one row per team member, spread over frame 0, against the reference.
        if (!check.verifyEveryUnit && !check.skipForBench) {
            const FreeRunningResult after = runFixedUnits(
                team, threads, {}, [&](std::int64_t unit, int slot) -> Expected<std::uint64_t, Failure> {
                    // Multiplying before dividing spreads the rows evenly: 4 threads check rows 1,
                    // 540, 1080 and 1619. The last unit is threads - 1, so the row never passes
                    // 2158.
                    const std::int64_t row = unit * rowsPerFrame / threads + 1;
                    const std::uint64_t word = decodeRow(samples, kWidth, row, 0);
                    if (!checkedRow(unit, 0, row, word, slot)) return mismatchFailure();
                    return word;
                });
            if (mismatch.any()) return mismatchOutcome();
            if (after.failure)
                return BenchmarkOutcome::failed("The RAW decode could not run: " + after.failure->text() +
                                                ".");
        }
        const double fps = static_cast<double>(run.items) / run.elapsed;

        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        // 10 frames per second score 10500.
        outcome.score = fps * kScoreMultiplier;
        outcome.primary = {"Decode", format(fps, 2), "FPS"};
        outcome.secondary = MeasurementLine{"Frame", "4K DCI", "RAW"};
        outcome.duration = run.elapsed;
        outcome.detail =
            "Synthetic RAW CPU decode: 16-bit Bayer, simple demosaic, color transform, and gamma. Checksum " +
            checksumText(run.checksum) + ".";
        return outcome;
    } catch (const std::exception& error) {
        return BenchmarkOutcome::failed(std::string("The RAW decode could not run: ") + error.what() + ".");
    }
}

}  // namespace tallyforge::BenchmarkRunner
