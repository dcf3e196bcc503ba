#include "workloads/cpu/developer_workflow.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "model/text_rules.h"
#include "platform/free_running_loop.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "platform/worker_team.h"
#include "workloads/cpu/developer_workflow_check.h"
#include "workloads/cpu/developer_workflow_internal.h"
#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr int warmUpRounds = 2;
constexpr int timedRounds = 18;
constexpr double bytesPerMegabyte = 1'048'576.0;
constexpr double scoreMultiplier = 2.4;

// Worker i's result byte is i XOR the first digest byte of each of its rounds, so the batch is the
// XOR of every index and every round's byte. Rounds are spread one by one over the threads: a
// worker's rounds in one piece would leave every thread waiting for the one the machine slowed.
Expected<std::uint8_t, Failure> hashBatch(const EVP_MD* md, int workers, int rounds,
                                          std::span<const std::uint8_t> seed) {
    if (workers <= 0) return std::uint8_t{0};
    if (std::optional<Failure> why = detail::batchShapeError(workers, seed.size())) return unexpected(*why);

    std::uint8_t folded = detail::workerIndexFold(workers);
    if (rounds <= 0) return folded;

    const std::int64_t perWorker = rounds;
    std::vector<std::uint8_t> results(static_cast<std::size_t>(workers) * static_cast<std::size_t>(rounds),
                                      0);
    std::vector<detail::HashingSlot> slots(static_cast<std::size_t>(workers));
    std::vector<std::optional<Failure>> failures(slots.size());
    parallelForWithSlots(
        static_cast<std::int64_t>(results.size()), workers, [&](std::int64_t task, int slot) {
            std::optional<Failure>& failed = failures[static_cast<std::size_t>(slot)];
            if (failed) return;  // a slot that failed hashes nothing more
            const auto worker = static_cast<std::uint8_t>(task / perWorker);
            const auto round = static_cast<int>(task % perWorker);
            auto byte = detail::hashRound(md, slots[static_cast<std::size_t>(slot)], worker, round, seed);
            if (!byte) {
                failed = byte.error();
                return;
            }
            results[static_cast<std::size_t>(task)] = *byte;
        });
    for (const std::optional<Failure>& failed : failures) {
        if (failed) return unexpected(*failed);
    }
    for (const std::uint8_t result : results) folded ^= result;
    return folded;
}

BenchmarkOutcome couldNotRun(const Failure& why) {
    return BenchmarkOutcome::failed("The developer workflow could not run: " + why.text() + ".");
}

}  // namespace

namespace detail {

int workflowWorkerCount(int activeProcessors) {
    return std::clamp(activeProcessors, 1, maxWorkflowWorkers);
}

BenchmarkOutcome runCPUDeveloperWith(const std::stop_token& stop, int workers, const TimedSpan& span,
                                     const WorkflowRound& round, const WorkflowReference* reference,
                                     BenchmarkID id, const std::optional<WorkCheck>& check) {
    try {
        WorkerTeam team(workers);
        const bool checking = reference != nullptr && check.has_value();
        FirstMismatch mismatch;
        const auto mismatchOutcome = [&] {
            return BenchmarkOutcome::failed(mismatchText(id, *mismatch.first(), check->loop));
        };
        // Unit n of a batch of `rounds` rounds per worker. Each worker's accumulator starts at its
        // index, so its round 0 carries the index: a whole batch folds to what runCryptoBatch gives.
        const auto roundsOf = [&](int rounds, std::int64_t batchBase, bool checked = false) {
            const std::int64_t perBatch = static_cast<std::int64_t>(workers) * rounds;
            return [&, rounds, perBatch, batchBase, checked](std::int64_t unit,
                                                             int slot) -> Expected<std::uint64_t, Failure> {
                const std::int64_t within = unit % perBatch;
                const auto index = static_cast<std::uint8_t>(within / rounds);
                const auto r = static_cast<int>(within % rounds);
                auto byte = round(batchBase + unit / perBatch, index, r, slot);
                if (!byte) return unexpected(byte.error());
                if (checked) {
                    const CheckTimer timer(check->cost, slot);
                    if (check->corrupts(unit)) *byte ^= static_cast<std::uint8_t>(1U << (unit % 8));
                    if (mismatch.differs(reference->check(index, r, *byte)))
                        return unexpected(Failure("computation error"));
                }
                return static_cast<std::uint64_t>(r == 0 ? *byte ^ index : *byte);
            };
        };
        // Brings the team up and warms the caches; deliberately deaf to the stop flag.
        const auto warmUp = runFixedUnits(team, static_cast<std::int64_t>(workers) * warmUpRounds, {},
                                          roundsOf(warmUpRounds, -1));
        if (warmUp.failure) return couldNotRun(*warmUp.failure);

        const bool everyUnit = checking && check->verifyEveryUnit;
        const FreeRunningResult timed =
            runFreeRunningLoop(team, stop, span, {}, roundsOf(timedRounds, 0, everyUnit));
        if (mismatch.any()) return mismatchOutcome();
        if (timed.failure) return couldNotRun(*timed.failure);
        // Outside the span: one more batch, every round against the reference. Its batch number
        // is one no timed batch reaches, so each member copies the base block afresh.
        if (checking && !everyUnit) {
            const auto after =
                runFixedUnits(team, static_cast<std::int64_t>(workers) * timedRounds, {},
                              roundsOf(timedRounds, std::numeric_limits<std::int64_t>::max() / 2, true));
            if (mismatch.any()) return mismatchOutcome();
            if (after.failure) return couldNotRun(*after.failure);
        }

        const std::int64_t bytes = timed.items * static_cast<std::int64_t>(workflowBlockBytes);
        const auto digest = static_cast<std::uint8_t>(timed.checksum);
        const double rate = static_cast<double>(bytes) / timed.elapsed / bytesPerMegabyte;
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = rate * scoreMultiplier;
        outcome.primary = {"Workflow", format(rate, 1), "MB/s"};
        outcome.secondary = MeasurementLine{"Threads", std::to_string(workers), ""};
        outcome.duration = timed.elapsed;
        outcome.detail =
            "Production workload: 256 KB blocks, text/binary mutation, and sustained SHA-256 hashing. "
            "Digest " +
            std::to_string(digest) + ".";
        return outcome;
    } catch (const std::exception& error) {
        return couldNotRun(Failure(error.what()));
    }
}

}  // namespace detail

std::vector<std::uint8_t> makeWorkflowBaseBlock() {
    std::vector<std::uint8_t> block(workflowBlockBytes);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(((i * 73) % 256) ^ ((i >> 3) % 256));
    }
    return block;
}

Expected<std::uint8_t, Failure> runCryptoBatch(int workers, int roundsPerWorker,
                                               std::span<const std::uint8_t> seed) {
    try {
        auto md = detail::fetchSHA256();
        if (!md) return unexpected(md.error());
        return hashBatch(md->get(), workers, roundsPerWorker, seed);
    } catch (const std::exception& error) {
        return unexpected(Failure(error.what()));
    }
}

namespace detail {

BenchmarkOutcome runCPUDeveloperOver(const std::stop_token& stop, int workers, const TimedSpan& span,
                                     BenchmarkID id, const std::optional<WorkCheck>& check) {
    try {
        const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
        if (std::optional<Failure> why = batchShapeError(workers, base.size())) return couldNotRun(*why);
        auto md = fetchSHA256();
        if (!md) return couldNotRun(md.error());
        // One fetched algorithm for the whole run: a fetch per batch would be measured too.
        const EVP_MD* algorithm = md->get();
        // The known answer: every round of a batch, hashed on this thread before the span.
        std::optional<WorkflowReference> reference;
        if (check) {
            const CheckTimer timer(check->cost);
            auto computed = WorkflowReference::compute(workers, timedRounds, base);
            if (!computed) return couldNotRun(computed.error());
            reference = std::move(*computed);
        }
        // A block and a digest context per team member. A member copies the base block afresh on
        // entering each batch, as a worker of that batch would.
        std::vector<HashingSlot> slots(static_cast<std::size_t>(workers));
        return runCPUDeveloperWith(
            stop, workers, span,
            [&](std::int64_t batch, std::uint8_t index, int round,
                int slot) -> Expected<std::uint8_t, Failure> {
                HashingSlot& mine = slots[static_cast<std::size_t>(slot)];
                if (mine.copiedFor != batch) {
                    if (auto copied = copySeed(mine, base); !copied) return unexpected(copied.error());
                    mine.copiedFor = batch;
                }
                return hashRound(algorithm, mine, index, round, base);
            },
            reference ? &*reference : nullptr, id, check);
    } catch (const std::exception& error) {
        return couldNotRun(Failure(error.what()));
    }
}

}  // namespace detail

BenchmarkOutcome runCPUDeveloper(const std::stop_token& stop, BenchmarkID id, double targetSeconds,
                                 const WorkCheck& check) {
    TimedSpan span;
    span.targetSeconds = targetSeconds;
    return detail::runCPUDeveloperOver(stop, detail::workflowWorkerCount(activeProcessorCount()), span, id,
                                       check.skipForBench ? std::nullopt : std::optional(check));
}

}  // namespace tallyforge::BenchmarkRunner
