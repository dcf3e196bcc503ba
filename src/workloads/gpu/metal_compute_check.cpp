/*
 * Recomputes a sample of a compute buffer's elements on the processor and reports the first
 * component that strays from what the GPU left. The sample check walks the elements by stride and
 * hands each index to the element comparison, which runs the kernel's arithmetic on the values
 * from before the dispatch. Nothing is kept between calls.
 */
#include "workloads/gpu/metal_compute_check.h"

#include <cmath>
#include <string>

#include "model/text_rules.h"
#include "platform/check.h"

namespace tallyforge::BenchmarkRunner {
namespace {

KnownAnswer compareElement(std::span<const float> before, std::span<const float> after,
                           std::uint32_t iterations, std::size_t element, float tolerance) {
    const std::size_t at = element * 4;
    const std::array<float, 4> expected =
        metalComputeCPUElement({before[at], before[at + 1], before[at + 2], before[at + 3]}, iterations);
    for (std::size_t k = 0; k < 4; ++k) {
        const float got = after[at + k];
        // Written so that a NaN on either side is a difference.
        if (!(std::abs(got - expected[k]) <= tolerance)) {
            return unexpected(AnswerMismatch::computed("element " + groupedDigits(element) + " component " +
                                                       std::to_string(k) + ": " + format(got, 6) +
                                                       " instead of " + format(expected[k], 6)));
        }
    }
    return {};
}

}  // namespace

std::array<float, 4> metalComputeCPUElement(std::array<float, 4> before, std::uint32_t iterations) {
    constexpr std::array<float, 4> offset{0.11f, 0.23f, 0.37f, 0.41f};
    constexpr std::array<float, 4> factor{1.00001f, 0.99999f, 1.00003f, 0.99997f};
    constexpr std::array<float, 4> addend{0.0001f, -0.0002f, 0.0003f, -0.0004f};
    std::array<float, 4> v = before;
    for (std::size_t k = 0; k < 4; ++k) v[k] += offset[k];
    for (std::uint32_t i = 0; i < iterations; ++i) {
        const float f = static_cast<float>(i) * 0.00013f;
        std::array<float, 4> next{};
        for (std::size_t k = 0; k < 4; ++k) {
            // Reads only v and writes only next, so all four components see the values from the
            // start of the iteration. Updated in place, component 3 would read the new component
            // 0.
            next[k] = std::sin(v[k] * 1.00019f + f) + std::cos(v[(k + 1) % 4] * 0.99991f - f);
        }
        for (std::size_t k = 0; k < 4; ++k) v[k] = std::fma(next[k], factor[k], addend[k]);
    }
    return v;
}

KnownAnswer checkMetalComputeSample(std::span<const float> before, std::span<const float> after,
                                    std::uint32_t iterations, std::uint32_t stride, float tolerance) {
    requireThat(before.size() == after.size() && before.size() % 4 == 0, "checkMetalComputeSample",
                "two buffers of whole four-float elements");
    // A stride of 0 would leave the loop below on element 0 forever.
    requireThat(stride >= 1, "checkMetalComputeSample", "the stride must be at least 1");
    const std::size_t elements = before.size() / 4;
    for (std::size_t i = 0; i < elements; i += stride) {
        if (auto found = compareElement(before, after, iterations, i, tolerance); !found) return found;
    }
    if (elements == 0) return {};
    // The loop can step past the end: with 10 elements and a stride of 4 it visits 0, 4 and 8, and
    // element 9 is compared here. If the last element was already on the stride it is compared
    // twice, with the same result.
    return compareElement(before, after, iterations, elements - 1, tolerance);
}

}  // namespace tallyforge::BenchmarkRunner
