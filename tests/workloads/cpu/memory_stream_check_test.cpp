#include "workloads/cpu/memory_stream_check.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/records.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

void flipBit(float& x, int bit) {
    x = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ (std::uint32_t{1} << bit));
}

// Three arrays of one triad pass, written by the engine's own streaming form.
struct TriadFixture : ::testing::Test {
    static constexpr std::size_t elements = 10'007;  // not a multiple of the stride
    static constexpr float scale = 1.038f;
    std::vector<float> source = std::vector<float>(elements);
    std::vector<float> scaled = std::vector<float>(elements);
    std::vector<float> written = std::vector<float>(elements);

    TriadFixture() {
        for (std::size_t i = 0; i < elements; ++i) {
            source[i] = 1.0f + static_cast<float>(i) * 0.001f;
            scaled[i] = 2.25f - static_cast<float>(i % 97) * 0.01f;
        }
        detail::triadStreaming(written.data(), source.data(), scaled.data(), scale, elements);
    }

    KnownAnswer check(std::size_t stride) const {
        return checkTriadSample(written, source, scaled, scale, stride);
    }
};

TEST_F(TriadFixture, ThePassAsWrittenMatches) {
    EXPECT_TRUE(check(triadSampleStride));
    EXPECT_TRUE(check(1));
}

TEST_F(TriadFixture, OneFlippedBitInASampledElementIsReported) {
    const struct {
        std::size_t element;
        int bit;
    } cases[] = {{0, 0}, {4096, 31}, {8192, 22}, {elements - 1, 3}};
    for (const auto& c : cases) {
        flipBit(written[c.element], c.bit);
        const KnownAnswer answer = check(4096);
        ASSERT_FALSE(answer) << "element " << c.element << " bit " << c.bit;
        EXPECT_EQ(answer.error().kind, AnswerMismatch::Kind::computation);
        EXPECT_EQ(answer.error().detail.rfind("element " + groupedDigits(c.element) + ": ", 0), 0U)
            << answer.error().detail;
        flipBit(written[c.element], c.bit);
    }
}

// The sample is a sample: between two sampled elements a difference goes unseen.
TEST_F(TriadFixture, ADifferenceBetweenSamplesIsSeenOnlyWithAFinerStride) {
    flipBit(written[4097], 0);
    EXPECT_TRUE(check(4096));
    EXPECT_FALSE(check(1));
}

// A fused multiply-add rounds once, the triad twice: with a = -fl(b x s) the triad gives 0 and a
// fused form the product's rounding error (2^-46), so a check computed the fused way would call a
// correct pass wrong.
TEST(TriadCheck, ComparesWithTheUnfusedMultiplyAndAdd) {
    const float b = 1.0f + 0x1p-23f;
    const std::vector<float> source{-(1.0f + 0x1p-22f)};
    const std::vector<float> scaled{b};
    EXPECT_TRUE(checkTriadSample(std::vector<float>{0.0f}, source, scaled, b, 1));
    EXPECT_FALSE(checkTriadSample(std::vector<float>{0x1p-46f}, source, scaled, b, 1));
}

TEST(TriadCheck, FollowsThePassesOfTheStreamArrays) {
    auto arrays = detail::StreamArrays::create(9'001);
    ASSERT_TRUE(arrays) << arrays.error();
    for (std::int64_t pass = 0; pass < 13; ++pass) {
        arrays->runPass(pass);
        ASSERT_TRUE(checkTriadPass(*arrays, pass, 1)) << "pass " << pass;
        // The scale of another pass is another answer.
        ASSERT_FALSE(checkTriadPass(*arrays, pass + 1, 1)) << "pass " << pass;
    }
}

TEST(TriadCheck, EmptyArraysHaveNothingToDiffer) {
    EXPECT_TRUE(checkTriadSample({}, {}, {}, 1.01f, 4096));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner

namespace tallyforge::BenchmarkRunner {
namespace {

struct StreamFaultCase {
    const char* name;
    std::optional<std::size_t> flippedElement;
    OutcomeStatus status;
};

class MemoryStreamFault : public ::testing::TestWithParam<StreamFaultCase> {};

// The seam flips one bit of what the last timed pass wrote; the pass then fails with the
// benchmark's mismatch text, never a score. An element between two samples goes unseen.
TEST_P(MemoryStreamFault, ALastPassThatDiffersFailsThePass) {
    const StreamFaultCase& c = GetParam();
    const BenchmarkOutcome outcome =
        detail::runMemoryStreamWith({}, 0.0, 50'000, [&c](std::span<float> lastWritten) {
            if (c.flippedElement) flipBit(lastWritten[*c.flippedElement], 30);
        });
    EXPECT_EQ(outcome.status, c.status) << outcome.detail;
    if (c.status == OutcomeStatus::failed) {
        EXPECT_EQ(outcome.detail,
                  "Memory Stream: computation error: the result differs from the known answer");
        EXPECT_EQ(outcome.score, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MemoryStreamFault,
    ::testing::Values(StreamFaultCase{"none", std::nullopt, OutcomeStatus::ok},
                      StreamFaultCase{"sampled", 3 * triadSampleStride, OutcomeStatus::failed},
                      StreamFaultCase{"last", 49'999, OutcomeStatus::failed},
                      StreamFaultCase{"betweenSamples", 5, OutcomeStatus::ok}),
    [](const ::testing::TestParamInfo<StreamFaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
