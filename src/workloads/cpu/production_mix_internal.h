#pragma once

// The production-mix kernel and the run loop behind runCPUWorkloadProfile, exposed so tests can
// run the kernel with reference sine/cosine functions and drive the loop with a counting kernel.
// Not part of the engine's interface.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "model/answer_checking.h"
#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/free_running_loop.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tallyforge::BenchmarkRunner::detail {

// Four single-precision lanes. GCC and Clang lower this to SSE on x86-64 and NEON on ARM64; every
// operation is lane-wise and rounded like the scalar one (the library is built without fused
// multiply-add).
using Float4 = float __attribute__((vector_size(16)));

inline Float4 splat(float x) {
    return Float4{x, x, x, x};
}

// (v[1], v[2], v[3], v[0]).
inline Float4 rotateDown(Float4 v) {
    return Float4{v[1], v[2], v[3], v[0]};
}

// min(max(x, 0), 8) with max(x, 0) = x > 0 ? x : 0 and min(y, 8) = y < 8 ? y : 8, the semantics
// of the SSE maxps/minps pair, so both code paths agree also on signed zeros.
inline Float4 clampZeroToEight(Float4 x) {
#if defined(__SSE__)
    return reinterpret_cast<Float4>(
        _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(x), _mm_setzero_ps()), _mm_set1_ps(8.0f)));
#else
    Float4 out;
    for (int lane = 0; lane < 4; ++lane) {
        const float low = x[lane] > 0.0f ? x[lane] : 0.0f;
        out[lane] = low < 8.0f ? low : 8.0f;
    }
    return out;
#endif
}

// Four separate libm calls per function; the portable path and the tests' reference.
struct LaneTrig {
    static Float4 sin(Float4 x) {
        return Float4{std::sin(x[0]), std::sin(x[1]), std::sin(x[2]), std::sin(x[3])};
    }
    static Float4 cos(Float4 x) {
        return Float4{std::cos(x[0]), std::cos(x[1]), std::cos(x[2]), std::cos(x[3])};
    }
};

inline constexpr std::uint64_t mixSeedOffset = 0x9E3779B97F4A7C15ULL;
inline constexpr std::uint64_t mixGeneratorMultiplier = 0x2545F4914F6CDD1DULL;
inline constexpr std::int64_t mixIntegerLimit = 720'500;
inline constexpr std::int64_t mixOffsetStride = 131;
inline constexpr int mixOscillatorSteps = 2'600;
inline constexpr int mixClampSteps = 1'200;

// One worker's kernel: `rounds` rounds of the integer, oscillator and clamp stages, folded into
// one word. Depends only on (worker, rounds) and on Trig. Allocates nothing.
template <class Trig>
inline std::uint64_t mixKernel(std::int64_t worker, std::int64_t rounds) {
    const float lift = static_cast<float>(worker) * 0.0031f;
    Float4 v = Float4{1.11f, 1.23f, 1.37f, 1.49f} + splat(lift);
    std::uint64_t acc = 0;
    if (rounds > 0) {
        std::uint64_t s = static_cast<std::uint64_t>(worker) + mixSeedOffset;
        Float4 w{0.031f, 0.041f, 0.053f, 0.067f};
        const Float4 gain{1.000021f, 0.999981f, 1.000017f, 0.999973f};
        const Float4 clampGain{0.91f, 1.03f, 0.87f, 1.11f};
        std::int64_t offset = 0;
        for (std::int64_t r = 0; r < rounds; ++r) {
            for (std::int64_t k = 0; k < mixIntegerLimit; k += mixOffsetStride) {
                s ^= s >> 12;
                s ^= s << 25;
                s ^= s >> 27;
                s *= mixGeneratorMultiplier;
                acc += static_cast<std::uint64_t>(offset + k) ^ s;
            }
            for (int j = 0; j < mixOscillatorSteps; ++j) {
                const float t = static_cast<float>(r + j) * 7.3e-5f;
                v = v * gain + w;
                w = Trig::sin(v + splat(t)) + Trig::cos(rotateDown(v) - splat(0.7f * t));
            }
            const Float4 drive = v * splat(0.003f);
            Float4 q{0.17f, 0.29f, 0.43f, 0.61f};
            for (int step = 0; step < mixClampSteps; ++step) q = clampZeroToEight(q * clampGain + drive);
            v = v + q * splat(0.0003f);
            offset += mixOffsetStride;
        }
    }
    return acc ^ static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v[0])) ^
           (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v[1])) << 17);
}

// The kernel as the engine runs it (the fastest sine/cosine measured on the target).
std::uint64_t productionMixKernel(std::int64_t worker, std::int64_t rounds);

// The unit the run repeats: one worker's kernel, (worker index, rounds) -> its word.
using MixKernel = std::function<std::uint64_t(std::int64_t worker, std::int64_t rounds)>;

// runCPUWorkloadProfile over `span` with the kernel replaced, so tests can count and steer units.
// Unit n is worker n mod workers with 26 rounds; `workers` units make one batch. With `check`, the
// kernel's words are compared with a reference the kernel computes on one thread before the span:
// every timed unit's, or those of one batch after the span; a mismatch fails the run with its text.
BenchmarkOutcome runCPUWorkloadProfileWith(const std::stop_token& stop, int workers, std::string name,
                                           const TimedSpan& span, const MixKernel& kernel,
                                           BenchmarkID id = BenchmarkID::cpuFloating,
                                           const std::optional<WorkCheck>& check = std::nullopt);

}  // namespace tallyforge::BenchmarkRunner::detail
