#include "native/opencl_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tallyforge::native {
namespace {

constexpr std::int32_t kIterations = 256;
constexpr std::size_t kElements = 9'000;  // elements 0, 4099, 8198 and the last are sampled

// A buffer before a run, its elements as the benchmark fills them, and the processor's after.
struct Buffers {
    std::vector<float> before;
    std::vector<float> after;
};

Buffers computedBuffers() {
    Buffers b;
    b.before.resize(kElements * 4);
    for (std::size_t j = 0; j < b.before.size(); ++j) b.before[j] = static_cast<float>(j % 251) * 0.001f;
    b.after.resize(b.before.size());
    for (std::size_t e = 0; e < kElements; e += 1) {
        const std::array<float, 4> v = TFOpenCLCPUElement(
            {b.before[e * 4], b.before[e * 4 + 1], b.before[e * 4 + 2], b.before[e * 4 + 3]}, kIterations);
        for (std::size_t c = 0; c < 4; ++c) b.after[e * 4 + c] = v[c];
    }
    return b;
}

TEST(OpenCLCheck, TheProcessorsOwnResultMatches) {
    const Buffers b = computedBuffers();
    EXPECT_EQ(TFOpenCLFirstMismatch(b.before, b.after, kIterations), -1);
}

TEST(OpenCLCheck, ASampledComponentBeyondTheToleranceIsTheFirstMismatch) {
    const struct {
        std::size_t floatIndex;
        float change;  // added; NaN replaces the value
        std::int64_t expected;
    } cases[] = {
        {0, 0.011f, 0},                                                 // element 0, x
        {4099 * 4 + 3, -0.02f, 4099},                                   // a strided element, w
        {(kElements - 1) * 4 + 1, 0.5f, kElements - 1},                 // the last element
        {8198 * 4 + 2, std::numeric_limits<float>::quiet_NaN(), 8198},  // not a number
        {0, 0.009f, -1},                                                // within the tolerance
        {std::size_t{17} * 4, 1.0f, -1},                                // an element not sampled
    };
    for (const auto& c : cases) {
        Buffers b = computedBuffers();
        if (std::isnan(c.change)) {
            b.after[c.floatIndex] = c.change;
        } else {
            b.after[c.floatIndex] += c.change;
        }
        EXPECT_EQ(TFOpenCLFirstMismatch(b.before, b.after, kIterations), c.expected) << c.floatIndex;
    }
}

TEST(OpenCLCheck, NoElementsHaveNothingToDiffer) {
    EXPECT_EQ(TFOpenCLFirstMismatch({}, {}, kIterations), -1);
}

}  // namespace
}  // namespace tallyforge::native
