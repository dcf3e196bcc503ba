/*
 * Tests the stream triad from its parts up to the full timed run. The scale sequence and the
 * exchange of arrays between passes are compared with values worked out here, and the streaming
 * kernels with a plain loop over the same input. The run tests then recompute bandwidth, score and
 * working set from the reported duration and element count. A stop request made beforehand keeps
 * some runs to a single pass, so their pass count does not depend on the machine's speed.
 */
#include "workloads/cpu/memory_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "model/text_rules.h"
#include "platform/counters_board.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// a + b * s rounded after the multiply and after the add, whatever the test's own compile flags.
float triadValue(float a, float b, float s) {
    // The volatile store forces the product into a float before the add, so the compiler cannot
    // contract the two into one fused operation with a single rounding.
    volatile float product = b * s;
    return a + product;
}

TEST(TriadScaleTest, CyclesThroughElevenScalesFrom101To108) {
    // The index is the pass number modulo 11: pass 1'000'000'005 leaves 4, hence 1.038. The large
    // value also shows that the sequence does not drift over a long run.
    const std::pair<std::int64_t, float> cases[] = {
        {0, 1.01f},  {1, 1.017f},  {2, 1.024f}, {5, 1.045f}, {10, 1.08f},
        {11, 1.01f}, {12, 1.017f}, {21, 1.08f}, {22, 1.01f}, {1'000'000'005, 1.038f}};
    for (const auto& [pass, scale] : cases) EXPECT_EQ(detail::triadScale(pass), scale) << "pass " << pass;
}

TEST(StreamArraysTest, FirstPassWritesTheTriadAndTheArraysExchangeRoles) {
    auto arrays = detail::StreamArrays::create(37);  // not a whole number of vectors or cache lines
    ASSERT_TRUE(arrays) << arrays.error();
    // The addresses are taken before the pass, so the later comparison proves that the arrays swap
    // places and are not copied.
    const float* firstSource = arrays->source().data();
    const float* firstDestination = arrays->destination().data();
    for (const float x : arrays->source()) ASSERT_EQ(x, 1.125f);
    for (const float x : arrays->scaled()) ASSERT_EQ(x, 2.25f);
    for (const float x : arrays->destination()) ASSERT_EQ(x, 0.5f);

    arrays->runPass(0);
    EXPECT_EQ(arrays->source().data(), firstDestination);
    EXPECT_EQ(arrays->destination().data(), firstSource);
    // About 3.3975, from 1.125 + 2.25 * 1.01. The comparison below is exact, so the kernel must
    // round just as triadValue does.
    const float expected = triadValue(1.125f, 2.25f, 1.01f);
    for (const float x : arrays->source()) ASSERT_EQ(x, expected);
    for (const float x : arrays->destination()) ASSERT_EQ(x, 1.125f);  // read, not written
}

TEST(StreamArraysTest, EachPassReadsWhatThePreviousOneWroteWithItsOwnScale) {
    auto arrays = detail::StreamArrays::create(50);
    ASSERT_TRUE(arrays) << arrays.error();
    // Written out here and not taken from triadScale, so a wrong scale cannot agree with itself.
    const float scales[] = {1.01f,  1.017f, 1.024f, 1.031f, 1.038f, 1.045f,
                            1.052f, 1.059f, 1.066f, 1.073f, 1.08f};
    float previous = 0.5f;
    float current = 1.125f;
    // 24 passes go through the eleven scales twice and begin a third time, with passes 11 and 22
    // back at 1.01.
    for (std::int64_t pass = 0; pass < 24; ++pass) {
        arrays->runPass(pass);
        const float next = triadValue(current, 2.25f, scales[pass % 11]);
        // The value just read must be saved before it is replaced: after the swap the destination
        // still holds it, and the next pass overwrites it.
        previous = current;
        current = next;
        for (const float x : arrays->source()) ASSERT_EQ(x, current) << "after pass " << pass;
        for (const float x : arrays->destination()) ASSERT_EQ(x, previous) << "after pass " << pass;
    }
}

using TriadForm = void (*)(float*, const float*, const float*, float, std::size_t);

struct NamedForm {
    const char* name;
    TriadForm form;
};

std::vector<NamedForm> enginesTriadForms() {
    std::vector<NamedForm> forms{{"dispatched", detail::triadStreaming}};
#if defined(__x86_64__)
    forms.push_back({"sse", detail::triadStreamingSSE});
    // Calling this form on a processor without AVX would end in an illegal instruction, so it
    // joins the list only after the runtime query. SSE needs no query because x86-64 includes it.
    if (__builtin_cpu_supports("avx")) forms.push_back({"avx", detail::triadStreamingAVX});
#endif
    return forms;
}

TEST(TriadKernelTest, StreamingStoresWriteExactlyWhatThePlainLoopWrites) {
    // Varied values (signs, magnitudes, subnormals, infinities) and every alignment of the
    // destination against the 32-byte store width, with heads and tails of every length.
    constexpr std::size_t capacity = 1200;
    std::vector<float> a(capacity + 8), b(capacity + 8);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < a.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Sign and fraction come straight from the seed, while the exponent field is limited to 0
        // to 253. Field 255 would mean infinity or NaN, so none arises here, and field 0 gives
        // zeros and subnormals.
        a[i] = std::bit_cast<float>((seed & 0x807FFFFFu) | ((seed >> 8 & 0xFFu) % 254u) << 23);
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<float>(static_cast<std::int32_t>(seed)) * 1e-7f;
    }
    a[3] = std::numeric_limits<float>::infinity();
    b[5] = std::numeric_limits<float>::denorm_min();
    // The eight spare floats leave room for the largest shift: 7 + 1200 is 1207, within 1208.
    auto plain = detail::AlignedFloats::allocate(capacity + 8);
    auto streamed = detail::AlignedFloats::allocate(capacity + 8);
    ASSERT_TRUE(plain && streamed);
    for (const auto& [name, form] : enginesTriadForms()) {
        for (const std::size_t n : {0u, 1u, 3u, 7u, 15u, 16u, 17u, 31u, 33u, 64u, 1000u, 1200u}) {
            for (std::size_t shift = 0; shift < 8; ++shift) {
                // Both buffers start from the same filler and are compared over their full length,
                // so a store before the shifted start or past the last element also shows up. With
                // n = 0 the filler must survive untouched.
                std::fill_n(plain.data(), capacity + 8, -1.0f);
                std::fill_n(streamed.data(), capacity + 8, -1.0f);
                // The inputs move at other rates than the destination, so at most shifts their
                // alignment differs from its own.
                detail::triadPlain(plain.data() + shift, a.data() + shift / 2, b.data() + shift / 3, 1.045f,
                                   n);
                form(streamed.data() + shift, a.data() + shift / 2, b.data() + shift / 3, 1.045f, n);
                // Bit for bit: the streamed form must write exactly what the plain loop writes.
                // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
                ASSERT_EQ(std::memcmp(plain.data(), streamed.data(), (capacity + 8) * sizeof(float)), 0)
                    << name << ": " << n << " elements, destination shifted by " << shift;
            }
        }
    }
}

TEST(AlignedFloatsTest, CacheLineAlignedAndEmptyWhenNothingCanBeHad) {
    for (const std::size_t count : {1u, 5u, 16u, 1001u}) {
        const auto array = detail::AlignedFloats::allocate(count);
        ASSERT_TRUE(array);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % 64, 0u);
        EXPECT_EQ(array.size(), count);
    }
    EXPECT_FALSE(detail::AlignedFloats::allocate(0));
    // This count times the size of a float overflows size_t. It must be refused, since a wrapped
    // product could pass as a small allocation.
    EXPECT_FALSE(detail::AlignedFloats::allocate(std::numeric_limits<std::size_t>::max()));
    auto moved = detail::AlignedFloats::allocate(4);
    const float* data = moved.data();
    auto target = std::move(moved);
    EXPECT_EQ(target.data(), data);
    EXPECT_FALSE(moved);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
}

TEST(MemoryStreamRunTest, StopRequestedBeforeTheCallStillRunsOnePass) {
    std::stop_source source;
    // With the stop already requested, the 60-second limit cannot be what ends the loop.
    source.request_stop();
    const BenchmarkOutcome outcome = runMemoryStream(source.get_token(), 60.0, 4096);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_EQ(outcome.detail, "Sustained stream triad with 1 passes over a large working set.");
    ASSERT_GT(outcome.duration, 0.0);
    EXPECT_LT(outcome.duration, 60.0);
    // Twelve bytes per element are two floats read and one written.
    const double bandwidth = 4096.0 * 12.0 / outcome.duration / 1e9;
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Bandwidth", format(bandwidth, 2), "GB/s"}));
    // The score is 470 points per GB/s. Comparing the ratio with 1 makes the tolerance relative,
    // whatever the bandwidth.
    EXPECT_NEAR(outcome.score / (bandwidth * 470.0), 1.0, 1e-12);
    // 4096 elements take 49,152 bytes, far below one mebibyte, so the line shows 0.
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Working Set", "0", "MB"}));
}

TEST(MemoryStreamRunTest, TimeLimitEndsTheLoopAndEveryPassIsCounted) {
    CountersBoard board(1);
    // The scope must be in place before the run starts, for the board to count its passes.
    const CountersBoardScope scope(&board);
    // The arrays take 20,971,524 bytes, four more than 20 MiB; one element fewer would fall below
    // it.
    const BenchmarkOutcome outcome = runMemoryStream({}, 0.02, 1'747'627);  // 12 bytes each: just over 20 MiB
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_GE(outcome.duration, 0.02);
    const std::string prefix = "Sustained stream triad with ";
    ASSERT_TRUE(outcome.detail.starts_with(prefix)) << outcome.detail;
    const long passes = std::strtol(outcome.detail.c_str() + prefix.size(), nullptr, 10);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(board.totals().units, passes);  // a sampler of the pass saw every one
    // Solves the score for the pass count: score / 470 is GB/s, times the duration gives the bytes
    // moved, divided by the bytes of one pass.
    EXPECT_NEAR(outcome.score / 470.0 * outcome.duration * 1e9 / (1'747'627.0 * 12.0), passes, 1e-6);
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Working Set", "20", "MB"}));
}

TEST(MemoryStreamRunTest, StandardArraysShow183MegabytesOfWorkingSet) {
    if (std::getenv("TALLYFORGE_SANITIZED") != nullptr)
        GTEST_SKIP() << "192 MB of arrays is slow under sanitizers";
    std::stop_source source;
    source.request_stop();
    const BenchmarkOutcome outcome = runMemoryStream(source.get_token());
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    // 192 million bytes divided by 1,048,576 is about 183.1.
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Working Set", "183", "MB"}));
    EXPECT_EQ(outcome.detail, "Sustained stream triad with 1 passes over a large working set.");
}

TEST(MemoryStreamRunTest, NoElementsIsAFailedOutcome) {
    // The whole outcome is compared, so an empty request must come back as this failure and not as
    // a score of zero.
    EXPECT_EQ(
        runMemoryStream({}, 1.0, 0),
        BenchmarkOutcome::failed("The memory stream could not run: the arrays need at least one element."));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
