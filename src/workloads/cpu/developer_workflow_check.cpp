/*
 * Hashes each (worker, round) pair once through a round function and keeps the resulting bytes in
 * one flat table, against which later bytes are judged. compute supplies the real hashing to
 * computeWith, which validates the shape and fills the table; check then reads a single entry and
 * reports a difference as an error value.
 */
#include "workloads/cpu/developer_workflow_check.h"

#include <string>

#include "platform/check.h"
#include "workloads/cpu/developer_workflow.h"
#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::BenchmarkRunner {

Expected<WorkflowReference, Failure> WorkflowReference::computeWith(int workers, int rounds,
                                                                    const Round& round) {
    requireThat(workers >= 1 && workers <= maxWorkflowWorkers && rounds >= 1,
                "WorkflowReference::computeWith", "1 to maxWorkflowWorkers workers and at least one round");
    WorkflowReference reference;
    reference.workers_ = workers;
    reference.rounds_ = rounds;
    reference.bytes_.reserve(static_cast<std::size_t>(workers) * static_cast<std::size_t>(rounds));
    // The loop order fixes the layout that check indexes: worker w's round r lands at w * rounds +
    // r, so with 18 rounds worker 2's round 3 is byte 39.
    for (int worker = 0; worker < workers; ++worker) {
        for (int r = 0; r < rounds; ++r) {
            auto byte = round(static_cast<std::uint8_t>(worker), r);
            // A failed round discards the partly filled table, so no caller receives a reference
            // with gaps.
            if (!byte) return unexpected(std::move(byte.error()));
            reference.bytes_.push_back(*byte);
        }
    }
    return reference;
}

Expected<WorkflowReference, Failure> WorkflowReference::compute(int workers, int rounds,
                                                                std::span<const std::uint8_t> seed) {
    if (std::optional<Failure> why = detail::batchShapeError(workers, seed.size())) return unexpected(*why);
    auto md = detail::fetchSHA256();
    if (!md) return unexpected(md.error());
    // One slot can serve all calls because computeWith runs the rounds one after another on this
    // thread.
    detail::HashingSlot slot;
    return computeWith(workers, rounds, [&](std::uint8_t index, int r) {
        return detail::hashRound(md->get(), slot, index, r, seed);
    });
}

KnownAnswer WorkflowReference::check(std::uint8_t index, int round, std::uint8_t byte) const {
    // index is unsigned and needs no lower bound; round is signed and gets both.
    requireThat(index < workers_ && round >= 0 && round < rounds_, "WorkflowReference::check",
                "the round must be in the reference");
    const std::uint8_t expected = bytes_[static_cast<std::size_t>(index) * static_cast<std::size_t>(rounds_) +
                                         static_cast<std::size_t>(round)];
    if (byte == expected) return {};
    return unexpected(AnswerMismatch::computed(
        "worker " + std::to_string(index) + " round " + std::to_string(round) + ": digest byte " +
            std::to_string(byte) + " instead of " + std::to_string(expected),
        index));
}

}  // namespace tallyforge::BenchmarkRunner
