#include "workloads/cpu/production_mix_check.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "workloads/cpu/production_mix_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// Two rounds keep the reference quick; the words depend on the rounds as much as on the worker.
constexpr std::int64_t rounds = 2;

std::uint64_t referenceKernel(std::int64_t worker, std::int64_t r) {
    return detail::mixKernel<detail::LaneTrig>(worker, r);
}

TEST(MixReference, EveryWorkersWordAsTheKernelComputesIt) {
    const MixReference reference = MixReference::compute(8, rounds, referenceKernel);
    EXPECT_EQ(reference.workers(), 8);
    for (std::int64_t worker = 0; worker < 8; ++worker) {
        EXPECT_TRUE(reference.check(worker, referenceKernel(worker, rounds))) << worker;
    }
    // Another worker's word, or another round count's, is not the answer.
    EXPECT_FALSE(reference.check(3, referenceKernel(4, rounds)));
    EXPECT_FALSE(reference.check(3, referenceKernel(3, rounds + 1)));
}

// The engine's kernel (SLEEF where it is used) gives the same words on every call.
TEST(MixReference, TheEnginesKernelMatchesItsOwnReference) {
    const MixReference reference = MixReference::compute(4, rounds, detail::productionMixKernel);
    for (std::int64_t worker = 0; worker < 4; ++worker) {
        EXPECT_TRUE(reference.check(worker, detail::productionMixKernel(worker, rounds))) << worker;
    }
}

TEST(MixReference, OneFlippedBitOfOneUnitsWordNamesItsProcessor) {
    const MixReference reference = MixReference::compute(8, rounds, referenceKernel);
    for (const int bit : {0, 17, 31, 63}) {
        const std::uint64_t word = referenceKernel(7, rounds) ^ (std::uint64_t{1} << bit);
        const KnownAnswer answer = reference.check(7, word);
        ASSERT_FALSE(answer) << "bit " << bit;
        EXPECT_EQ(answer.error().processor, 7);
        EXPECT_EQ(
            mismatchText(BenchmarkID::cpuFloating, answer.error(), 3),
            "CPU Multi-Core: computation error on processor 7 in loop 3: the result differs from the known "
            "answer");
    }
}

TEST(MixReferenceDeath, AWorkerOutsideTheReferenceIsACallersBug) {
    const MixReference reference = MixReference::compute(2, 0, referenceKernel);
    EXPECT_DEATH((void)reference.check(2, 0), "worker");
}

}  // namespace
}  // namespace tallyforge::BenchmarkRunner
