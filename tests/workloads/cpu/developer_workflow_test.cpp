#include "workloads/cpu/developer_workflow.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "platform/clock.h"
#include "platform/processors.h"
#include "workloads/cpu/developer_workflow_internal.h"
#include "workloads/cpu/workflow_batch_stream.h"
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
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, stampedDigestByte(base, 0, 0));
    EXPECT_EQ(*result, 169);  // from an independent SHA-256 implementation
}

TEST(WorkflowBatchTest, StampsPersistAcrossRoundsAndEveryBatchStartsFromTheBase) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    std::uint8_t expected = 0;
    for (int worker = 0; worker < 3; ++worker) {
        std::uint8_t acc = static_cast<std::uint8_t>(worker);
        for (int round = 0; round < 2; ++round) acc ^= stampedDigestByte(base, round, worker);
        expected ^= acc;
    }
    for (int repeat = 0; repeat < 2; ++repeat) {
        const auto result = runCryptoBatch(3, 2, base);
        ASSERT_TRUE(result) << result.error();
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
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkflowNoHashTest,
                         ::testing::Values(NoHashCase{0, 5, 0}, NoHashCase{-1, 5, 0}, NoHashCase{1, 0, 0},
                                           NoHashCase{3, 0, 3}, NoHashCase{6, 0, 1}, NoHashCase{255, 0, 255},
                                           NoHashCase{256, 0, 0}));

TEST(WorkflowBatchTest, RefusesWhatTheKernelCannotRepresent) {
    const auto tooMany = runCryptoBatch(257, 0, makeWorkflowBaseBlock());
    ASSERT_FALSE(tooMany);
    EXPECT_NE(tooMany.error().find("at most 256 workers"), std::string::npos) << tooMany.error();
    const std::vector<std::uint8_t> tiny{1, 2};
    EXPECT_FALSE(runCryptoBatch(1, 1, tiny));
}

TEST(WorkflowBatchTest, WorkerCountIsBoundedToOneByteOfIndex) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {8, 8}, {256, 256}, {257, 256}, {1024, 256}};
    for (const auto& [active, workers] : cases)
        EXPECT_EQ(detail::workflowWorkerCount(active), workers) << active;
}

// The timed batches come from a stream whose threads run ahead into the next batch; every batch it
// hands out must still be exactly the ordinary batch, however the rounds fell on the threads.
TEST(WorkflowStreamTest, EveryBatchEqualsAnOrdinaryBatch) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    auto md = detail::fetchSHA256();
    ASSERT_TRUE(md) << md.error();
    const std::pair<int, int> shapes[] = {{3, 2}, {5, 1}, {1, 4}, {4, 0}, {0, 3}, {256, 0}};
    for (const auto& [workers, rounds] : shapes) {
        const auto expected = runCryptoBatch(workers, rounds, base);
        ASSERT_TRUE(expected) << expected.error();
        detail::WorkflowBatchStream stream(md->get(), workers, rounds, base);
        for (int batch = 0; batch < 5; ++batch) {
            const auto got = stream.next();
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *expected) << workers << " workers, " << rounds << " rounds, batch " << batch;
        }
    }
    EXPECT_EQ(base, makeWorkflowBaseBlock());
}

TEST(WorkflowStreamTest, RefusesWhatTheKernelCannotRepresent) {
    auto md = detail::fetchSHA256();
    ASSERT_TRUE(md) << md.error();
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    detail::WorkflowBatchStream tooMany(md->get(), 257, 1, base);
    const auto refused = tooMany.next();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("at most 256 workers"), std::string::npos) << refused.error();
    const std::vector<std::uint8_t> tiny{1, 2};
    EXPECT_FALSE(detail::WorkflowBatchStream(md->get(), 1, 1, tiny).next());
}

// Two batches of 2 x 20000 rounds are seconds of hashing even with SHA instructions; dropping the
// stream must not wait for them.
TEST(WorkflowStreamTest, DroppingTheStreamStopsItsThreadsWithinARound) {
    auto md = detail::fetchSHA256();
    ASSERT_TRUE(md) << md.error();
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    const double before = monotonicSeconds();
    { detail::WorkflowBatchStream stream(md->get(), 2, 20000, base); }
    EXPECT_LT(monotonicSeconds() - before, 2.0);
}

// Stands in for the batch: a fixed byte, every call recorded, a stop after `stopAfter` timed
// batches, and optionally an error on one call.
struct CountingBatch {
    CountingBatch(std::stop_source& source, int stopAfter, std::uint8_t byte = 0xA7)
        : source(&source), stopAfter(stopAfter), byte(byte) {}

    std::stop_source* source;
    int stopAfter;
    std::uint8_t byte;
    int failOnCall = -1;
    std::vector<std::pair<int, int>> calls;

    detail::CryptoBatch function() {
        return [this](int workers, int rounds) -> Expected<std::uint8_t, std::string> {
            calls.emplace_back(workers, rounds);
            if (static_cast<int>(calls.size()) - 1 == failOnCall)
                return unexpected(std::string("digest broke"));
            if (static_cast<int>(calls.size()) - 1 >= stopAfter) source->request_stop();
            return byte;
        };
    }
};

double batchesIn(const BenchmarkOutcome& outcome, int workers) {
    return outcome.score / 2.4 * outcome.duration * 1'048'576.0 / (workers * 18.0 * 262'144.0);
}

class WorkflowDigestParityTest : public ::testing::TestWithParam<int> {};

TEST_P(WorkflowDigestParityTest, OddBatchCountsShowTheByteEvenOnesZero) {
    const int batches = GetParam();
    std::stop_source source;
    CountingBatch batch(source, batches);
    const BenchmarkOutcome outcome =
        detail::runCPUDeveloperWith(source.get_token(), 8, 60.0, batch.function());

    std::vector<std::pair<int, int>> expected{{8, 2}};
    for (int i = 0; i < batches; ++i) expected.emplace_back(8, 18);
    EXPECT_EQ(batch.calls, expected);
    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    EXPECT_NEAR(batchesIn(outcome, 8), batches, 1e-9);
    EXPECT_EQ(outcome.detail,
              std::string("Production workload: 256 KB blocks, text/binary mutation, and sustained SHA-256 "
                          "hashing. Digest ") +
                  (batches % 2 == 1 ? "167" : "0") + ".");
}

INSTANTIATE_TEST_SUITE_P(Batches, WorkflowDigestParityTest, ::testing::Values(1, 2, 3));

TEST(WorkflowRunTest, OutcomeFieldsForEightWorkers) {
    std::stop_source source;
    source.request_stop();
    CountingBatch batch(source, 1, 5);
    const BenchmarkOutcome outcome =
        detail::runCPUDeveloperWith(source.get_token(), 8, 60.0, batch.function());

    ASSERT_EQ(outcome.status, OutcomeStatus::ok);
    const double rate = 8 * 18 * 262'144.0 / outcome.duration / 1'048'576.0;
    EXPECT_NEAR(outcome.score / (rate * 2.4), 1.0, 1e-12);
    EXPECT_EQ(outcome.primary, (MeasurementLine{"Workflow", format(rate, 1), "MB/s"}));
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Threads", "8", ""}));
    EXPECT_TRUE(outcome.detail.ends_with(" Digest 5.")) << outcome.detail;
}

TEST(WorkflowRunTest, StopRequestedBeforeTheCallStillHashesOneFullBatch) {
    std::stop_source source;
    source.request_stop();
    const BenchmarkOutcome outcome = runCPUDeveloper(source.get_token(), BenchmarkID::cpuCrypto, 60.0);

    ASSERT_EQ(outcome.status, OutcomeStatus::ok) << outcome.detail;
    const int workers = detail::workflowWorkerCount(activeProcessorCount());
    EXPECT_NEAR(batchesIn(outcome, workers), 1.0, 1e-9);
    EXPECT_GT(outcome.score, 0.0);
    EXPECT_LT(outcome.duration, 60.0);
    EXPECT_EQ(outcome.secondary, (MeasurementLine{"Threads", std::to_string(workers), ""}));
    const auto digest = runCryptoBatch(workers, 18, makeWorkflowBaseBlock());
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_TRUE(outcome.detail.ends_with(" Digest " + std::to_string(*digest) + ".")) << outcome.detail;
}

TEST(WorkflowRunTest, ADigestFailureBecomesAFailedOutcome) {
    for (const int failingCall : {0, 2}) {  // the warm-up, then the second timed batch
        std::stop_source source;
        CountingBatch batch(source, 10);
        batch.failOnCall = failingCall;
        const BenchmarkOutcome outcome =
            detail::runCPUDeveloperWith(source.get_token(), 2, 60.0, batch.function());
        EXPECT_EQ(outcome, BenchmarkOutcome::failed("The developer workflow could not run: digest broke."));
        EXPECT_EQ(batch.calls.size(), static_cast<std::size_t>(failingCall + 1));
    }
}

TEST(WorkflowRunTest, ResourceExhaustionBecomesAFailedOutcome) {
    const detail::CryptoBatch throwing = [](int, int) -> Expected<std::uint8_t, std::string> {
        throw std::runtime_error("no threads left");
    };
    const BenchmarkOutcome outcome = detail::runCPUDeveloperWith({}, 2, 1.0, throwing);
    EXPECT_EQ(outcome, BenchmarkOutcome::failed("The developer workflow could not run: no threads left."));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
