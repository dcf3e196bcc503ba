/*
 * Tests a table of expected SHA-256 digest bytes, one for each pair of worker and round. The table
 * is built from a base block and then asked about a byte through check, which answers with
 * agreement or with a mismatch that carries the processor number. The remaining cases cover
 * building the table when a round fails or the block is too short.
 */
#include "workloads/cpu/developer_workflow_check.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "workloads/cpu/developer_workflow.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// The first digest byte of the block stamped for (round, worker), from OpenSSL's one-shot call:
// an answer that does not come from the workload's hashing path.
std::uint8_t independentByte(std::vector<std::uint8_t> block, int round, int worker) {
    // The block arrives by value, so stamping changes this copy and not the caller's base block.
    // It must hold at least three bytes.
    block[0] = static_cast<std::uint8_t>(round);
    block[1] = static_cast<std::uint8_t>(worker);
    // The product is cut to its low byte: round 17 gives 527, stored as 15.
    block[2] = static_cast<std::uint8_t>(round * 31);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(block.data(), block.size(), digest);
    return digest[0];
}

TEST(WorkflowReference, HoldsTheDigestOfEveryStampedRound) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    const auto reference = WorkflowReference::compute(3, 18, base);
    ASSERT_TRUE(reference) << reference.error().text();
    for (int worker = 0; worker < 3; ++worker) {
        for (int round = 0; round < 18; ++round) {
            const std::uint8_t byte = independentByte(base, round, worker);
            EXPECT_TRUE(reference->check(static_cast<std::uint8_t>(worker), round, byte))
                << worker << "/" << round;
        }
    }
}

TEST(WorkflowReference, OneFlippedBitOfOneRoundNamesItsProcessor) {
    const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
    const auto reference = WorkflowReference::compute(2, 4, base);
    ASSERT_TRUE(reference) << reference.error().text();
    // The lowest and the highest bit, so a comparison that dropped either end of the byte would
    // fail here.
    for (const int bit : {0, 7}) {
        const auto byte = static_cast<std::uint8_t>(independentByte(base, 3, 1) ^ (1U << bit));
        const KnownAnswer answer = reference->check(1, 3, byte);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().processor, 1);
        EXPECT_EQ(
            mismatchText(BenchmarkID::cpuCrypto, answer.error(), 2),
            "CPU Workflow: computation error on processor 1 in loop 2: the result differs from the known "
            "answer");
    }
}

TEST(WorkflowReference, ARoundThatFailsIsTheError) {
    const auto reference = WorkflowReference::computeWith(
        2, 3, [](std::uint8_t index, int round) -> Expected<std::uint8_t, Failure> {
            // One of the six pairs fails, the last worker's last round, so five good bytes must
            // not be enough to yield a table.
            if (index == 1 && round == 2) return unexpected(Failure("SHA-256 failed: injected"));
            return static_cast<std::uint8_t>(index * 16 + round);
        });
    ASSERT_FALSE(reference);
    EXPECT_EQ(reference.error().text(), "SHA-256 failed: injected");
}

TEST(WorkflowReference, RefusesABlockTheKernelCannotStamp) {
    // One byte short: the stamp fills indexes 0 to 2.
    const std::vector<std::uint8_t> tiny{1, 2};
    EXPECT_FALSE(WorkflowReference::compute(1, 1, tiny));
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
