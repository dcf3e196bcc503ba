#include "workloads/cpu/production_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stop_token>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "platform/counters_board.h"
#include "workloads/cpu/production_mix_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// An independent, plain scalar reading of the kernel: one float per lane, libm sine and cosine.
struct ReferenceState {
    std::uint64_t acc = 0;
    float v[4] = {};
};

// Zero rounds return the start values with acc still 0, so the word then comes from the lanes
// alone. Otherwise s, w, v and acc carry over from round to round while q starts afresh; resetting
// a carried value would change results from two rounds up.
ReferenceState referenceKernel(std::int64_t worker, std::int64_t rounds) {
    ReferenceState out;
    const float start[4] = {1.11f, 1.23f, 1.37f, 1.49f};
    const float lift = static_cast<float>(worker) * 0.0031f;
    for (int l = 0; l < 4; ++l) out.v[l] = start[l] + lift;
    if (rounds == 0) return out;
    // Xorshift maps a state of 0 to 0 for good, so worker 0 needs the added constant to get a
    // changing sequence.
    std::uint64_t s = static_cast<std::uint64_t>(worker) + 0x9E3779B97F4A7C15ULL;
    float w[4] = {0.031f, 0.041f, 0.053f, 0.067f};
    const float g[4] = {1.000021f, 0.999981f, 1.000017f, 0.999973f};
    const float c[4] = {0.91f, 1.03f, 0.87f, 1.11f};
    float* v = out.v;
    std::int64_t offset = 0;
    for (std::int64_t r = 0; r < rounds; ++r) {
        // 720500 is 131 times 5500, so a round takes 5500 steps and the last k is 720369. The
        // unsigned sums and products here wrap modulo 2^64, which the language defines.
        for (std::int64_t k = 0; k < 720500; k += 131) {
            s = s ^ (s >> 12);
            s = s ^ (s << 25);
            s = s ^ (s >> 27);
            s = s * 0x2545F4914F6CDD1DULL;
            out.acc = out.acc + (static_cast<std::uint64_t>(offset + k) ^ s);
        }
        for (int j = 0; j < 2600; ++j) {
            const float t = static_cast<float>(r + j) * 7.3e-5f;
            const float t2 = 0.7f * t;
            for (int l = 0; l < 4; ++l) {
                // Product and sum are two rounded steps. A fused multiply-add rounds once and can
                // differ in the last bit, which the bit-for-bit comparison would show.
                const float product = v[l] * g[l];
                v[l] = product + w[l];
            }
            // This loop must follow the complete update of v, since a lane also reads its
            // neighbour: lane 0 reads lane 1, and lane 3 wraps round to lane 0. The w written here
            // enters v at the next step, or in the next round after the last one.
            for (int l = 0; l < 4; ++l) {
                const float a = v[l] + t;
                const float b = v[(l + 1) % 4] - t2;
                const float sa = std::sin(a);
                const float cb = std::cos(b);
                w[l] = sa + cb;
            }
        }
        float d[4];
        for (int l = 0; l < 4; ++l) d[l] = v[l] * 0.003f;
        float q[4] = {0.17f, 0.29f, 0.43f, 0.61f};
        for (int step = 0; step < 1200; ++step) {
            for (int l = 0; l < 4; ++l) {
                const float product = q[l] * c[l];
                float x = product + d[l];
                // Lanes 1 and 3 multiply by more than 1, so q could grow without end; the two
                // selections hold it within 0 to 8. An x that is not a number fails the first
                // comparison and becomes 0.
                x = x > 0.0f ? x : 0.0f;
                q[l] = x < 8.0f ? x : 8.0f;
            }
        }
        for (int l = 0; l < 4; ++l) {
            const float nudge = q[l] * 0.0003f;
            v[l] = v[l] + nudge;
        }
        offset += 131;
    }
    return out;
}

// v[2] and v[3] are not folded in directly; they reach the word through w, as lane 1 reads lane 2
// and lane 2 reads lane 3. The cast to 64 bits must come before the shift, or the top 17 bits of
// v[1] would be lost.
std::uint64_t wordOf(const ReferenceState& state) {
    return state.acc ^ std::bit_cast<std::uint32_t>(state.v[0]) ^
           (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(state.v[1])) << 17);
}

struct KernelCase {
    std::int64_t worker;
    std::int64_t rounds;
    friend void PrintTo(const KernelCase& c, std::ostream* out) {
        *out << "worker " << c.worker << ", rounds " << c.rounds;
    }
};

class MixKernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(MixKernelTest, VectorKernelWithLibmMatchesScalarReferenceBitForBit) {
    const auto [worker, rounds] = GetParam();
    EXPECT_EQ(detail::mixKernel<detail::LaneTrig>(worker, rounds), wordOf(referenceKernel(worker, rounds)));
}

TEST_P(MixKernelTest, EngineKernelDiffersFromReferenceOnlyInSineCosineBits) {
    // The word is acc ^ bits(v0) ^ bits(v1) << 17, so bits 49..63 are the accumulator alone (exact)
    // and bits 32..48 are the top 17 bits of v1 (sign, exponent, 8 mantissa bits), which the
    // engine's sine and cosine may move by a few units in the last place only.
    const auto [worker, rounds] = GetParam();
    const ReferenceState reference = referenceKernel(worker, rounds);
    const std::uint64_t remainder = detail::productionMixKernel(worker, rounds) ^ reference.acc;
    EXPECT_EQ(remainder >> 49, 0u);
    // Bits 15 to 31 of v1 sit at 32 to 48 of the word; the shifts put them back with the low 15
    // bits zero. That cut alone costs less than 1/256 of the value, so the 1/128 allowed below
    // leaves as much again for the drift.
    const float topOfV1 = std::bit_cast<float>(static_cast<std::uint32_t>((remainder >> 32) << 15));
    EXPECT_NEAR(topOfV1, reference.v[1], std::fabs(reference.v[1]) / 128.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixKernelTest,
                         ::testing::Values(KernelCase{0, 0}, KernelCase{0, 1}, KernelCase{5, 1},
                                           KernelCase{1, 2}),
                         [](const auto& info) {
                             return "Worker" + std::to_string(info.param.worker) + "Rounds" +
                                    std::to_string(info.param.rounds);
                         });

TEST(MixBatchTest, WordDependsOnlyOnWorkerIndexAndRounds) {
    const std::uint64_t first = detail::productionMixKernel(0, 1);
    EXPECT_EQ(detail::productionMixKernel(0, 1), first);
    EXPECT_NE(detail::productionMixKernel(1, 1), first);
    EXPECT_NE(detail::productionMixKernel(0, 2), first);

    EXPECT_EQ(runCPUMixedBatch(1, 1), first);
    const std::uint64_t three = runCPUMixedBatch(3, 1);
    // The batch folds the words of workers 0 to 2 by XOR, so the order in which they finish does
    // not matter. With no workers the fold stays at XOR's neutral 0.
    EXPECT_EQ(three, first ^ detail::productionMixKernel(1, 1) ^ detail::productionMixKernel(2, 1));
    EXPECT_EQ(runCPUMixedBatch(3, 1), three);
    EXPECT_EQ(runCPUMixedBatch(0, 4), 0u);
}

// Stands in for the kernel: worker 0's word is `word`, every other worker's 0, so a whole batch
// folds to `word`; every call is recorded.
struct CountingKernel {
    explicit CountingKernel(std::uint64_t word = 0x1234ABCD5678EF90ULL) : word(word) {}

    std::uint64_t word;
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;  // (worker, rounds)

    // The returned function holds a pointer to this object, which must outlive the run it is
    // passed to.
    detail::MixKernel function() {
        return [this](std::int64_t worker, std::int64_t rounds) {
            std::lock_guard lock(mutex);
            calls.emplace_back(worker, rounds);
            return worker == 0 ? word : 0;
        };
    }
    // Threads record their calls in no fixed order; sorting by worker, then by rounds, makes the
    // list comparable.
    std::vector<std::pair<std::int64_t, std::int64_t>> sortedCalls() {
        std::lock_guard lock(mutex);
        auto sorted = calls;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

TimedSpan spanOf(double target, std::optional<std::int64_t> units = std::nullopt) {
    TimedSpan span;
    span.targetSeconds = target;
    span.unitLimit = units;
    return span;
}

// Undoes the score: dividing by the multiplier gives rounds per second, times the duration gives
// rounds, and a batch is 26 rounds for each worker. For two workers, 156 rounds are 3 batches.
double batchesIn(const BenchmarkOutcome& outcome, int workers) {
    const double multiplier = workers == 1 ? 980.0 : 720.0;
    return outcome.score / multiplier * outcome.duration / (26.0 * workers);
}

class MixChecksumParityTest : public ::testing::TestWithParam<int> {};

// An odd number of batches leaves one copy of worker 0's word and an even number cancels it. A
// warm-up word in the fold would turn this round: one batch would show 0.
TEST_P(MixChecksumParityTest, OddBatchCountsShowTheWordEvenOnesZero) {
    const int batches = GetParam();
    CountingKernel kernel;
    const BenchmarkOutcome outcome =
        detail::runCPUWorkloadProfileWith({}, 2, "Multi-Core", spanOf(60.0, 2 * batches), kernel.function());

    // The warm-up, then `batches` batches of both workers.
    std::vector<std::pair<std::int64_t, std::int64_t>> expected{{0, 3}, {1, 3}};
    for (int i = 0; i < batches; ++i) expected.insert(expected.end(), {{0, 26}, {1, 26}});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kernel.sortedCalls(), expected);
    EXPECT_NEAR(batchesIn(outcome, 2), batches, 1e-9);
    // The text is the hex form cut to its first eight digits, so 0x1234ABCD5678EF90 reads
    // 1234ABCD, while a short word such as 0xBEEF shows whole in the outcome test.
    const char* checksum = batches % 2 == 1 ? "1234ABCD" : "0";
    EXPECT_EQ(outcome.detail,
              std::string("Mixed production workload: text/binary transforms, image math, simulation, "
                          "lightweight ML, and SIMD mixing. Checksum ") +
                  checksum + ".");
}

INSTANTIATE_TEST_SUITE_P(Batches, MixChecksumParityTest, ::testing::Values(1, 2, 3, 4));

// A sampler of the pass sees the timed batches as they are done, and the warm-up not at all.
TEST(MixCountersTest, TheTimedBatchesShowOnThePassBoardAndTheWarmUpDoesNot) {
    CountersBoard board(2);
    const CountersBoardScope scope(&board);
    CountingKernel kernel;
    const BenchmarkOutcome outcome =
        detail::runCPUWorkloadProfileWith({}, 2, "Multi-Core", spanOf(60.0, 2 * 5), kernel.function());
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    // Five batches of two workers are ten units; the two warm-up calls would make twelve.
    EXPECT_EQ(board.totals().units, 10);
    EXPECT_EQ(board.totals().items, 10);
    EXPECT_EQ(board.member(0)->units.load() + board.member(1)->units.load(), 10);
}

struct MultiplierCase {
    int workers;
    double multiplier;
    friend void PrintTo(const MultiplierCase& c, std::ostream* out) { *out << c.workers << " workers"; }
};

class MixOutcomeTest : public ::testing::TestWithParam<MultiplierCase> {};

TEST_P(MixOutcomeTest, ScoreMultiplierFollowsTheWorkerCountAndFieldsAreFilled) {
    const auto [workers, multiplier] = GetParam();
    std::stop_source source;
    source.request_stop();  // every member runs its one unit: one batch
    CountingKernel kernel(0xBEEF);
    const BenchmarkOutcome outcome = detail::runCPUWorkloadProfileWith(source.get_token(), workers, "Profile",
                                                                       spanOf(60.0), kernel.function());

    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    ASSERT_GT(outcome.duration, 0.0);
    const double throughput = 26.0 * workers / outcome.duration;
    EXPECT_NEAR(outcome.score / (throughput * multiplier), 1.0, 1e-12);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Profile", format(throughput, 2), "units/s"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Threads", std::to_string(workers), ""}));
    EXPECT_NE(outcome.detail.find("Checksum BEEF."), std::string::npos) << outcome.detail;
}

INSTANTIATE_TEST_SUITE_P(Workers, MixOutcomeTest,
                         ::testing::Values(MultiplierCase{1, 980.0}, MultiplierCase{2, 720.0},
                                           MultiplierCase{10, 720.0}),
                         [](const auto& info) { return "Workers" + std::to_string(info.param.workers); });

// The real kernel on three workers for two batches and two units more: the checksum is the XOR of
// exactly those units' words, however the team's threads shared them.
TEST(MixRunTest, ChecksumOfAFixedNumberOfUnitsEqualsTheSequentialOne) {
    constexpr int workers = 3;
    // Eight units go to workers 0, 1, 2, 0, 1, 2, 0, 1. Worker 2's word cancels and the other two
    // remain; exactly two batches would cancel to 0 and hide a wrong word.
    constexpr std::int64_t units = 2 * workers + 2;
    std::uint64_t expected = 0;
    for (std::int64_t n = 0; n < units; ++n) expected ^= detail::productionMixKernel(n % workers, 26);
    const BenchmarkOutcome outcome = detail::runCPUWorkloadProfileWith(
        {}, workers, "Multi-Core", spanOf(60.0, units), detail::productionMixKernel);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    EXPECT_NE(outcome.detail.find("Checksum " + checksumText(expected) + "."), std::string::npos)
        << outcome.detail;
    EXPECT_NEAR(outcome.score / 720.0 * outcome.duration, static_cast<double>(units * 26), 1e-6);
}

TEST(MixRunTest, StopRequestedBeforeTheCallStillRunsOneFullBatch) {
    std::stop_source source;
    source.request_stop();
    const BenchmarkOutcome outcome =
        runCPUWorkloadProfile(source.get_token(), 2, BenchmarkID::cpuFloating, "Multi-Core", 60.0);

    EXPECT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_NEAR(batchesIn(outcome, 2), 1.0, 1e-9);
    EXPECT_LT(outcome.duration, 60.0);
    EXPECT_EQ(outcome.primary.label, "Multi-Core");
    EXPECT_EQ(outcome.primary.value, format(52.0 / outcome.duration, 2));
    const std::string checksum = checksumText(runCPUMixedBatch(2, 26));
    EXPECT_NE(outcome.detail.find("Checksum " + checksum + "."), std::string::npos) << outcome.detail;
}

TEST(MixRunTest, TimeLimitEndsTheLoopWithoutAStopAndCountsOnlyUnitsInsideIt) {
    // The stand-in kernel takes no time, so a run has many units unless the machine stalls the
    // first one past the whole target; such a run is retried, a loop that stops early never passes.
    for (int attempt = 0; attempt < 5; ++attempt) {
        CountingKernel kernel;
        const BenchmarkOutcome outcome =
            detail::runCPUWorkloadProfileWith({}, 1, "Single-Core", spanOf(0.02), kernel.function());
        const std::size_t calls = kernel.sortedCalls().size();
        // Calls are the warm-up, the counted units and the one that crossed the deadline, so 100
        // calls mean 98 counted. Three calls leave a single counted unit, too few to show that the
        // loop repeats.
        if (calls <= 3) continue;
        // The elapsed time ends with the last unit that ended inside the span; the one that
        // crossed the deadline is neither counted nor timed.
        EXPECT_LT(outcome.duration, 0.02);
        EXPECT_NEAR(batchesIn(outcome, 1), static_cast<double>(calls - 2), 1e-6);
        return;
    }
    FAIL() << "no run had more than two timed units";
}

TEST(MixRunTest, ResourceExhaustionBecomesAFailedOutcome) {
    const detail::MixKernel throwing = [](std::int64_t, std::int64_t) -> std::uint64_t {
        throw std::bad_alloc();
    };
    const BenchmarkOutcome outcome =
        detail::runCPUWorkloadProfileWith({}, 1, "Single-Core", spanOf(1.0), throwing);
    EXPECT_EQ(outcome.status, OutcomeStatus::failed);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Status", "Failed", ""}));
    EXPECT_NE(outcome.detail.find("could not run"), std::string::npos);
}

TEST(MixRunDeathTest, FewerThanOneWorkerIsACallersBug) {
    // The threadsafe style starts the test binary afresh for the child instead of going on from a
    // bare fork, which matters when earlier tests have left threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(runCPUWorkloadProfile({}, 0, BenchmarkID::cpuInteger, "Single-Core", 0.0),
                 "workers must be at least 1");
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
