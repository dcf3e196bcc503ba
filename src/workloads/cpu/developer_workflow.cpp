#include "workloads/cpu/developer_workflow.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "model/text_rules.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "platform/timed_loop.h"
#include "workloads/cpu/developer_workflow_internal.h"
#include "workloads/cpu/workflow_batch_stream.h"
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
Expected<std::uint8_t, std::string> hashBatch(const EVP_MD* md, int workers, int rounds,
                                              std::span<const std::uint8_t> seed) {
    if (workers <= 0) return std::uint8_t{0};
    if (std::string why = detail::batchShapeError(workers, seed.size()); !why.empty()) return unexpected(why);

    std::uint8_t folded = detail::workerIndexFold(workers);
    if (rounds <= 0) return folded;

    const std::int64_t perWorker = rounds;
    std::vector<std::uint8_t> results(static_cast<std::size_t>(workers) * static_cast<std::size_t>(rounds),
                                      0);
    std::vector<detail::HashingSlot> slots(static_cast<std::size_t>(workers));
    parallelForWithSlots(
        static_cast<std::int64_t>(results.size()), workers, [&](std::int64_t task, int slot) {
            detail::HashingSlot& mine = slots[static_cast<std::size_t>(slot)];
            if (!mine.error.empty()) return;
            const auto worker = static_cast<std::uint8_t>(task / perWorker);
            const auto round = static_cast<int>(task % perWorker);
            results[static_cast<std::size_t>(task)] = detail::hashRound(md, mine, worker, round, seed);
        });
    for (const detail::HashingSlot& slot : slots) {
        if (!slot.error.empty()) return unexpected(slot.error);
    }
    for (const std::uint8_t result : results) folded ^= result;
    return folded;
}

}  // namespace

namespace detail {

int workflowWorkerCount(int activeProcessors) {
    return std::clamp(activeProcessors, 1, maxWorkflowWorkers);
}

BenchmarkOutcome runCPUDeveloperWith(std::stop_token stop, int workers, double targetSeconds,
                                     const CryptoBatch& batch) {
    const auto failed = [](const std::string& why) {
        return BenchmarkOutcome::failed("The developer workflow could not run: " + why + ".");
    };
    try {
        // Starts the worker threads and warms the caches; deliberately deaf to the stop flag.
        if (auto warmUp = batch(workers, warmUpRounds); !warmUp) return failed(warmUp.error());

        std::int64_t bytes = 0;
        std::uint8_t digest = 0;
        std::string failure;
        const double elapsed = runTimedLoop(stop, targetSeconds, [&] {
            const auto result = batch(workers, timedRounds);
            if (!result) {
                failure = result.error();
                return false;
            }
            bytes += static_cast<std::int64_t>(workers) * timedRounds *
                     static_cast<std::int64_t>(workflowBlockBytes);
            digest ^= *result;
            return true;
        });
        if (!failure.empty()) return failed(failure);

        const double rate = static_cast<double>(bytes) / elapsed / bytesPerMegabyte;
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = rate * scoreMultiplier;
        outcome.primary = {"Workflow", format(rate, 1), "MB/s"};
        outcome.secondary = MeasurementLine{"Threads", std::to_string(workers), ""};
        outcome.duration = elapsed;
        outcome.detail =
            "Production workload: 256 KB blocks, text/binary mutation, and sustained SHA-256 hashing. "
            "Digest " +
            std::to_string(digest) + ".";
        return outcome;
    } catch (const std::exception& error) {
        return failed(error.what());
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

Expected<std::uint8_t, std::string> runCryptoBatch(int workers, int roundsPerWorker,
                                                   std::span<const std::uint8_t> seed) {
    try {
        auto md = detail::fetchSHA256();
        if (!md) return unexpected(md.error());
        return hashBatch(md->get(), workers, roundsPerWorker, seed);
    } catch (const std::exception& error) {
        return unexpected(std::string(error.what()));
    }
}

BenchmarkOutcome runCPUDeveloper(std::stop_token stop, BenchmarkID id, double targetSeconds) {
    (void)id;  // the calling benchmark; the result does not depend on it
    try {
        const int workers = detail::workflowWorkerCount(activeProcessorCount());
        const std::vector<std::uint8_t> base = makeWorkflowBaseBlock();
        auto md = detail::fetchSHA256();
        if (!md) return BenchmarkOutcome::failed("The developer workflow could not run: " + md.error() + ".");
        // One fetched algorithm for the whole run: a fetch per batch would be measured too.
        const EVP_MD* algorithm = md->get();
        // The timed batches come from a stream made at the first of them, so its threads start
        // inside the timing; the warm-up is an ordinary batch. Declared before the call so that
        // the stream outlives the loop that reads it.
        std::optional<detail::WorkflowBatchStream> timed;
        return detail::runCPUDeveloperWith(std::move(stop), workers, targetSeconds,
                                           [&](int count, int rounds) -> Expected<std::uint8_t, std::string> {
                                               if (rounds != timedRounds)
                                                   return hashBatch(algorithm, count, rounds, base);
                                               if (!timed) timed.emplace(algorithm, count, rounds, base);
                                               return timed->next();
                                           });
    } catch (const std::exception& error) {
        return BenchmarkOutcome::failed(std::string("The developer workflow could not run: ") + error.what() +
                                        ".");
    }
}

}  // namespace tallyforge::BenchmarkRunner
