/*
 * Recomputes sampled elements on the processor and compares them with what a run left behind. The
 * mismatch search feeds each sampled element's earlier values through the scalar kernel and stops
 * at the first component out of tolerance.
 */
#include "native/opencl_check.h"

#include <algorithm>
#include <cmath>

namespace tallyforge::native {

std::array<float, 4> TFOpenCLCPUElement(std::array<float, 4> before, std::int32_t iterations) {
    constexpr std::array<float, 4> lift{0.11f, 0.23f, 0.37f, 0.41f};
    constexpr std::array<float, 4> gain{1.00001f, 0.99999f, 1.00003f, 0.99997f};
    constexpr std::array<float, 4> addend{0.0001f, -0.0002f, 0.0003f, -0.0004f};
    std::array<float, 4> v{};
    for (std::size_t c = 0; c < 4; ++c) v[c] = before[c] + lift[c];
    for (std::int32_t i = 0; i < iterations; ++i) {
        const float f = static_cast<float>(i) * 0.00013f;
        // The cosine reads the neighbouring component, so the new values are gathered apart;
        // writing into v would mix components of two iterations.
        std::array<float, 4> next{};
        for (std::size_t c = 0; c < 4; ++c) {
            next[c] = std::sin(v[c] * 1.00019f + f) + std::cos(v[(c + 1) % 4] * 0.99991f - f);
        }
        for (std::size_t c = 0; c < 4; ++c) v[c] = next[c] * gain[c] + addend[c];
    }
    return v;
}

std::int64_t TFOpenCLFirstMismatch(std::span<const float> before, std::span<const float> after,
                                   std::int32_t iterations, std::size_t stride) {
    // The shorter span sets the count, and floats beyond the last whole element are ignored.
    const std::size_t elements = std::min(before.size(), after.size()) / 4;
    if (elements == 0) return -1;
    const auto differs = [&](std::size_t element) {
        std::array<float, 4> start{};
        std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(element * 4), 4, start.begin());
        const std::array<float, 4> expected = TFOpenCLCPUElement(start, iterations);
        for (std::size_t c = 0; c < 4; ++c) {
            const float got = after[element * 4 + c];
            // Written so that a NaN on either side is a difference.
            if (!(std::fabs(got - expected[c]) <= kTFOpenCLTolerance)) return true;
        }
        return false;
    };
    // A stride of 0 counts as 1, so the loop advances. With 10000 elements and stride 4099 it
    // visits 0, 4099 and 8198; the check after it adds 9999.
    for (std::size_t element = 0; element < elements; element += std::max<std::size_t>(stride, 1)) {
        if (differs(element)) return static_cast<std::int64_t>(element);
    }
    if (differs(elements - 1)) return static_cast<std::int64_t>(elements - 1);
    return -1;
}

}  // namespace tallyforge::native
