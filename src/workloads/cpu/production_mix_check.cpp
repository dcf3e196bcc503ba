/*
 * Runs the kernel serially to get one expected word per worker, then compares later words with
 * that table and reports a difference with both values in hex.
 */
#include "workloads/cpu/production_mix_check.h"

#include <string>

#include "model/text_rules.h"
#include "platform/check.h"

namespace tallyforge::BenchmarkRunner {
namespace {

std::string hexWord(std::uint64_t word) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // The top nibble goes first and leading zeros stay, so the text has 16 digits: 42 gives
    // 0x000000000000002A.
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(word >> shift) & 0xF];
    return text;
}

}  // namespace

MixReference MixReference::compute(int workers, std::int64_t rounds, const detail::MixKernel& kernel) {
    requireThat(workers >= 1, "MixReference::compute", "workers must be at least 1");
    MixReference reference;
    reference.rounds_ = rounds;
    reference.words_.reserve(static_cast<std::size_t>(workers));
    for (int worker = 0; worker < workers; ++worker) reference.words_.push_back(kernel(worker, rounds));
    return reference;
}

KnownAnswer MixReference::check(std::int64_t worker, std::uint64_t word) const {
    // Must come before the index: the cast would turn worker -1 into a huge position.
    requireThat(worker >= 0 && worker < workers(), "MixReference::check",
                "the worker must be in the reference");
    const std::uint64_t expected = words_[static_cast<std::size_t>(worker)];
    if (word == expected) return {};
    return unexpected(AnswerMismatch::computed(
        "worker " + std::to_string(worker) + ": word " + hexWord(word) + " instead of " + hexWord(expected),
        static_cast<int>(worker)));
}

}  // namespace tallyforge::BenchmarkRunner
