#include "workloads/cpu/developer_workflow.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "platform/clock.h"
#include "platform/processors.h"
#include "workloads/cpu/developer_workflow_internal.h"
#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::BenchmarkRunner {
namespace {

std::string hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(WorkflowBlockTest, BaseBlockBytesAreTheDefinedPattern) {
    const std::vector<std::uint8_t> block = makeWorkflowBaseBlock();
    ASSERT_EQ(block.size(), 262'144u);
    // All these spots fit the low byte of (i * 73) ^ (i >> 3). At 8 the product 584 leaves 72, and
    // XOR with 1 gives 73; at 2048 both parts are multiples of 256, so the byte is 0. The last
    // index checks the far end of the block.
    const std::pair<std::size_t, int> spots[] = {{0, 0},     {1, 73},   {7, 255},     {8, 73},
                                                 {255, 168}, {2048, 0}, {262'143, 72}};
    for (const auto& [index, value] : spots) EXPECT_EQ(block[index], value) << "byte " << index;
    // Digest of the whole block from an independent SHA-256 implementation.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(block.data(), block.size(), digest);
    EXPECT_EQ(hex(digest, sizeof digest), "1a2a98a6b563a817e75bd16654ce0396f7cc30f2740f6370826678e62ee4c0dc");
}

// First digest byte of the block stamped for (round, worker), from OpenSSL's one-shot call.
std::uint8_t stampedDigestByte(std::vector<std::uint8_t> block, int round, int worker) {
    // The block came in by value, so these stamps never reach the caller's base. The cast keeps
    // the low byte only: round 17 gives 527, stored as 15.
    block[0] = static_cast<std::uint8_t>(round);
    block[1] = static_cast<std::uint8_t>(worker);
    block[2] = static_cast<std::uint8_t>(round * 31);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(block.data(), block.size(), digest);
    return digest[0];
}

TEST(WorkflowBatchTest, OneWorkerOneRoundIsTheDigestOfTheZeroStampedBlock) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    const auto result = runCryptoBatch(1, 1, base);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, stampedDigestByte(base, 0, 0));
    EXPECT_EQ(*result, 169);  // from an independent SHA-256 implementation
}

TEST(WorkflowBatchTest, StampsPersistAcrossRoundsAndEveryBatchStartsFromTheBase) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    std::uint8_t expected = 0;
    // Each worker's fold starts from its own index and takes in one digest byte per round, and the
    // workers' folds are then XORed. For three workers the indices alone contribute 0 ^ 1 ^ 2 = 3
    // to the result.
    for (int worker = 0; worker < 3; ++worker) {
        std::uint8_t acc = static_cast<std::uint8_t>(worker);
        for (int round = 0; round < 2; ++round) acc ^= stampedDigestByte(base, round, worker);
        expected ^= acc;
    }
    for (int repeat = 0; repeat < 2; ++repeat) {
        const auto result = runCryptoBatch(3, 2, base);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, expected);
        EXPECT_EQ(*result, 124);  // from an independent SHA-256 implementation
    }
    EXPECT_EQ(base, makeWorkflowBaseBlock());
}

struct NoHashCase {
    int workers;
    int rounds;
    int result;
    friend void PrintTo(const NoHashCase& c, std::ostream* out) {
        *out << c.workers << " workers, " << c.rounds << " rounds";
    }
};

class WorkflowNoHashTest : public ::testing::TestWithParam<NoHashCase> {};

TEST_P(WorkflowNoHashTest, WithoutRoundsEachWorkerContributesItsIndex) {
    const auto result = runCryptoBatch(GetParam().workers, GetParam().rounds, makeWorkflowBaseBlock());
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, GetParam().result);
}

// Without digests the result is the XOR of 0 .. workers - 1: six workers give 1, 255 give 255, and
// 256 give 0 because the full range of byte values cancels. Zero or negative worker counts give 0
// even with rounds asked for, as there is no worker to hash them.
INSTANTIATE_TEST_SUITE_P(Cases, WorkflowNoHashTest,
                         ::testing::Values(NoHashCase{0, 5, 0}, NoHashCase{-1, 5, 0}, NoHashCase{1, 0, 0},
                                           NoHashCase{3, 0, 3}, NoHashCase{6, 0, 1}, NoHashCase{255, 0, 255},
                                           NoHashCase{256, 0, 0}));

// A worker's index is stamped into one byte, so 256 workers (0 to 255) is the largest team, and
// 257 is refused even with no rounds to run. The two-byte block is too short for the stamps, which
// occupy bytes 0 to 2.
TEST(WorkflowBatchTest, RefusesWhatTheKernelCannotRepresent) {
    const auto tooMany = runCryptoBatch(257, 0, makeWorkflowBaseBlock());
    ASSERT_FALSE(tooMany);
    EXPECT_NE(tooMany.error().text().find("at most 256 workers"), std::string::npos)
        << tooMany.error().text();
    const std::vector<std::uint8_t> tiny{1, 2};
    EXPECT_FALSE(runCryptoBatch(1, 1, tiny));
}

TEST(WorkflowBatchTest, WorkerCountIsBoundedToOneByteOfIndex) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {8, 8}, {256, 256}, {257, 256}, {1024, 256}};
    for (const auto& [active, workers] : cases)
        EXPECT_EQ(detail::workflowWorkerCount(active), workers) << active;
}

TimedSpan spanOf(double target, std::optional<std::int64_t> units = std::nullopt) {
    TimedSpan span;
    span.targetSeconds = target;
    span.unitLimit = units;
    return span;
}

// The real hashing on a few workers for whole batches and a few rounds more: the digest is that of
// exactly those rounds, each worker's round 0 carrying its index, however the team shared them.
TEST(WorkflowRunTest, DigestOfAFixedNumberOfRoundsEqualsTheSequentialOne) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    struct Shape {
        int workers;
        std::int64_t rounds;
    };
    // The first shape is 113 rounds: two batches of 54, which cancel, and five more that fall to
    // worker 0. In the last shape seven rounds are fewer than one worker's 18, so all of them
    // belong to worker 0 although the team has five workers.
    for (const Shape shape : {Shape{3, 3 * 18 * 2 + 5}, Shape{1, 18}, Shape{5, 7}}) {
        std::uint8_t expected = 0;
        for (std::int64_t n = 0; n < shape.rounds; ++n) {
            // A batch lists worker 0's 18 rounds, then worker 1's, and so on. With three workers,
            // n = 40 is worker 40 / 18 = 2 and round 4.
            const auto worker = static_cast<int>(n % (std::int64_t{shape.workers} * 18) / 18);
            const auto round = static_cast<int>(n % 18);
            expected ^= stampedDigestByte(base, round, worker);
            if (round == 0) expected ^= static_cast<std::uint8_t>(worker);
        }
        const BenchmarkOutcome outcome =
            detail::runCPUDeveloperOver({}, shape.workers, spanOf(60.0, shape.rounds));
        ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
        EXPECT_TRUE(outcome.detail.ends_with(" Digest " + std::to_string(expected) + "."))
            << shape.workers << " workers, " << shape.rounds << " rounds: " << outcome.detail;
        // The score is 2.4 times the MiB hashed per second, so undoing both factors gives the MiB,
        // and four blocks of 256 KiB to each MiB give the rounds.
        EXPECT_NEAR(outcome.score / 2.4 * outcome.duration * 1'048'576.0 / 262'144.0,
                    static_cast<double>(shape.rounds), 1e-6);
    }
    EXPECT_EQ(base, makeWorkflowBaseBlock());
}

TEST(WorkflowRunTest, RefusesMoreWorkersThanTheKernelCanNumber) {
    const BenchmarkOutcome outcome = detail::runCPUDeveloperOver({}, 257, spanOf(60.0, 1));
    EXPECT_EQ(outcome.status, OutcomeStatus::failed);
    EXPECT_NE(outcome.detail.find("at most 256 workers"), std::string::npos) << outcome.detail;
}

// A round of 256 KiB takes well under a millisecond: a stop must end a 60 s run at once.
TEST(WorkflowRunTest, AStopEndsTheRunWithinARound) {
    std::stop_source source;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source.request_stop();
    });
    const double before = monotonicSeconds();
    const BenchmarkOutcome outcome = detail::runCPUDeveloperOver(source.get_token(), 2, spanOf(60.0));
    // The bound is far above the 50 ms delay to tolerate a slow machine, yet well under the 60 s
    // target, so passing shows that the stop ended the run.
    EXPECT_LT(monotonicSeconds() - before, 10.0);
    EXPECT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
}

// Stands in for the hashing: `byte` for worker 0's round 0 and 0 for every other round, so a
// whole batch of any size folds to byte XOR the workers' indices; every call is recorded, and one
// call can fail.
struct CountingRound {
    explicit CountingRound(std::uint8_t byte = 0xA7) : byte(byte) {}

    std::uint8_t byte;
    // Index of the call that fails, counted from 0 across all threads. The default of -1 matches
    // no call, since the list already holds the current call when the two are compared.
    int failOnCall = -1;
    std::optional<Failure> failure{Failure("digest broke")};
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, int>> calls;  // (batch, round)

    detail::WorkflowRound function() {
        // The lambda captures this object by pointer, so the object must stay alive and in place
        // until the run is over.
        return [this](std::int64_t batch, std::uint8_t index, int round,
                      int) -> Expected<std::uint8_t, Failure> {
            std::lock_guard lock(mutex);
            // Recording comes before the failure check, so the failing call is counted too.
            calls.emplace_back(batch, round);
            if (static_cast<int>(calls.size()) - 1 == failOnCall) return unexpected(*failure);
            return index == 0 && round == 0 ? byte : std::uint8_t{0};
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// Inverts the score: one batch is 18 rounds of 256 KiB per worker, which is 36 MiB for eight
// workers.
double batchesIn(const BenchmarkOutcome& outcome, int workers) {
    return outcome.score / 2.4 * outcome.duration * 1'048'576.0 / (workers * 18.0 * 262'144.0);
}

class WorkflowDigestParityTest : public ::testing::TestWithParam<int> {};

TEST_P(WorkflowDigestParityTest, OddBatchCountsShowTheByteEvenOnesZero) {
    const int batches = GetParam();
    CountingRound round;
    // Eight workers: their indices 0 .. 7 XOR to 0, so a batch is the byte alone.
    const BenchmarkOutcome outcome =
        detail::runCPUDeveloperWith({}, 8, spanOf(60.0, 8 * 18 * batches), round.function());

    std::vector<std::pair<std::int64_t, int>> expected;
    // The warm-up appears as batch -1: two rounds from each of the eight workers, 16 calls besides
    // the timed ones.
    for (int r = 0; r < 2; ++r) expected.insert(expected.end(), 8, {-1, r});
    for (int b = 0; b < batches; ++b)
        for (int r = 0; r < 18; ++r) expected.insert(expected.end(), 8, {b, r});
    std::sort(expected.begin(), expected.end());
    std::sort(round.calls.begin(), round.calls.end());
    EXPECT_EQ(round.calls, expected);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_NEAR(batchesIn(outcome, 8), batches, 1e-9);
    // 0xA7 is 167 and survives an odd number of batches. Worker 0's warm-up round 0 returns the
    // same byte, so folding the warm-up in would swap the odd and even results.
    EXPECT_EQ(outcome.detail,
              std::string("Production workload: 256 KB blocks, text/binary mutation, and sustained SHA-256 "
                          "hashing. Digest ") +
                  (batches % 2 == 1 ? "167" : "0") + ".");
}

INSTANTIATE_TEST_SUITE_P(Batches, WorkflowDigestParityTest, ::testing::Values(1, 2, 3));

TEST(WorkflowRunTest, OutcomeFieldsForEightWorkers) {
    CountingRound round(5);
    const BenchmarkOutcome outcome =
        detail::runCPUDeveloperWith({}, 8, spanOf(60.0, 8 * 18), round.function());

    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    const double rate = 8 * 18 * 262'144.0 / outcome.duration / 1'048'576.0;
    EXPECT_NEAR(outcome.score / (rate * 2.4), 1.0, 1e-12);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Workflow", format(rate, 1), "MB/s"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Threads", "8", ""}));
    EXPECT_TRUE(outcome.detail.ends_with(" Digest 5.")) << outcome.detail;
}

TEST(WorkflowRunTest, StopRequestedBeforeTheCallStillHashesOneRoundPerThread) {
    std::stop_source source;
    source.request_stop();
    const BenchmarkOutcome outcome = runCPUDeveloper(source.get_token(), BenchmarkID::cpuCrypto, 60.0);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    const int workers = detail::workflowWorkerCount(activeProcessorCount());
    // Each thread ends after the round it was hashing when it saw the stop: one each.
    EXPECT_NEAR(batchesIn(outcome, workers) * 18, 1.0, 1e-9);
    EXPECT_GT(outcome.score, 0.0);
    EXPECT_LT(outcome.duration, 60.0);
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Threads", std::to_string(workers), ""}));
}

TEST(WorkflowRunTest, ADigestFailureBecomesAFailedOutcome) {
    struct FailCase {
        int call;  // the first warm-up round, then a timed one
        std::string text;
        std::string detail;
    };
    // A failure without words must fail the run too, never end it "ok" with a score.
    for (const FailCase& c :
         {FailCase{0, "digest broke", "digest broke"}, FailCase{2 * 2 + 7, "digest broke", "digest broke"},
          FailCase{2 * 2 + 7, "", Failure::unexplained}}) {
        // Two workers make four warm-up calls, numbered 0 to 3, so call 11 is the eighth timed
        // one.
        CountingRound round;
        round.failOnCall = c.call;
        round.failure = Failure(c.text);
        const BenchmarkOutcome outcome = detail::runCPUDeveloperWith({}, 2, spanOf(60.0), round.function());
        EXPECT_EQ(outcome,
                  BenchmarkOutcome::failed("The developer workflow could not run: " + c.detail + "."))
            << "call " << c.call << ", text \"" << c.text << "\"";
        EXPECT_GE(round.count(), static_cast<std::size_t>(c.call + 1));
    }
}

TEST(WorkflowRunTest, ResourceExhaustionBecomesAFailedOutcome) {
    const detail::WorkflowRound throwing = [](std::int64_t, std::uint8_t, int,
                                              int) -> Expected<std::uint8_t, Failure> {
        throw std::runtime_error("no threads left");
    };
    const BenchmarkOutcome outcome = detail::runCPUDeveloperWith({}, 2, spanOf(1.0), throwing);
    EXPECT_EQ(outcome, BenchmarkOutcome::failed("The developer workflow could not run: no threads left."));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
