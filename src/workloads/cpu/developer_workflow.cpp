#include "workloads/cpu/developer_workflow.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "model/text_rules.h"
#include "platform/clock.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "workloads/cpu/developer_workflow_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr int warmUpRounds = 2;
constexpr int timedRounds = 18;
constexpr double elapsedFloor = 1e-6;
constexpr double bytesPerMegabyte = 1'048'576.0;
constexpr double scoreMultiplier = 2.4;

struct DigestAlgorithmFree {
    void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};
using DigestAlgorithm = std::unique_ptr<EVP_MD, DigestAlgorithmFree>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// The oldest error OpenSSL queued on this thread, and the queue emptied for the next call.
std::string openSSLErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no detail from OpenSSL";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

Expected<DigestAlgorithm, std::string> fetchSHA256() {
    DigestAlgorithm md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!md) return unexpected("SHA-256 is not available from OpenSSL: " + openSSLErrorText());
    return md;
}

// What one thread of a batch keeps between the rounds it runs: its digest context and its copy
// of the base block, both made the first time the thread works in the batch.
struct HashingSlot {
    DigestContext context;
    std::unique_ptr<std::uint8_t[]> block;
    std::string error;
};

// d[0] of SHA-256 over the block as worker `index` stamps it for round `r`. Every round overwrites
// the same three bytes and leaves the rest equal to the seed, so a round depends only on (index, r)
// and any thread's copy serves any worker's round.
std::uint8_t hashRound(const EVP_MD* md, HashingSlot& slot, std::uint8_t index, int r,
                       std::span<const std::uint8_t> seed) {
    if (!slot.context) {
        slot.context.reset(EVP_MD_CTX_new());
        if (!slot.context) {
            slot.error = "SHA-256 context could not be created: " + openSSLErrorText();
            return 0;
        }
    }
    if (!slot.block) {
        // The copy is made here, inside the batch, because it is part of the work being measured.
        slot.block.reset(new (std::nothrow) std::uint8_t[seed.size()]);
        if (!slot.block) {
            slot.error = "out of memory for a worker's data block";
            return 0;
        }
        std::memcpy(slot.block.get(), seed.data(), seed.size());
    }
    std::uint8_t* block = slot.block.get();
    block[0] = static_cast<std::uint8_t>(r);
    block[1] = index;
    block[2] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r) * 31u);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex2(slot.context.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(slot.context.get(), block, seed.size()) != 1 ||
        EVP_DigestFinal_ex(slot.context.get(), digest, &length) != 1 || length == 0) {
        slot.error = "SHA-256 failed: " + openSSLErrorText();
        return 0;
    }
    return digest[0];
}

// Worker i's result byte is i XOR the first digest byte of each of its rounds, so the batch is the
// XOR of every index and every round's byte. Rounds are spread one by one over the threads: a
// worker's rounds in one piece would leave every thread waiting for the one the machine slowed.
Expected<std::uint8_t, std::string> hashBatch(const EVP_MD* md, int workers, int rounds,
                                              std::span<const std::uint8_t> seed) {
    if (workers <= 0) return std::uint8_t{0};
    if (workers > maxWorkflowWorkers) {
        return unexpected("a workflow batch takes at most " + std::to_string(maxWorkflowWorkers) +
                          " workers, not " + std::to_string(workers));
    }
    if (seed.size() < 3) return unexpected(std::string("the workflow block needs at least 3 bytes"));

    std::uint8_t folded = 0;
    for (int worker = 0; worker < workers; ++worker) folded ^= static_cast<std::uint8_t>(worker);
    if (rounds <= 0) return folded;

    const std::int64_t perWorker = rounds;
    std::vector<std::uint8_t> results(static_cast<std::size_t>(workers) * static_cast<std::size_t>(rounds), 0);
    std::vector<HashingSlot> slots(static_cast<std::size_t>(workers));
    parallelForWithSlots(static_cast<std::int64_t>(results.size()), workers, [&](std::int64_t task, int slot) {
        HashingSlot& mine = slots[static_cast<std::size_t>(slot)];
        if (!mine.error.empty()) return;
        const auto worker = static_cast<std::uint8_t>(task / perWorker);
        const auto round = static_cast<int>(task % perWorker);
        results[static_cast<std::size_t>(task)] = hashRound(md, mine, worker, round, seed);
    });
    for (const HashingSlot& slot : slots) {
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

        const double start = monotonicSeconds();
        std::int64_t bytes = 0;
        std::uint8_t digest = 0;
        for (;;) {
            const auto result = batch(workers, timedRounds);
            if (!result) return failed(result.error());
            bytes += static_cast<std::int64_t>(workers) * timedRounds *
                     static_cast<std::int64_t>(workflowBlockBytes);
            digest ^= *result;
            const double now = monotonicSeconds();
            if (now - start >= targetSeconds) break;
            if (stop.stop_requested()) break;
        }
        double elapsed = monotonicSeconds() - start;
        if (elapsed <= elapsedFloor) elapsed = elapsedFloor;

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
        auto md = fetchSHA256();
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
        auto md = fetchSHA256();
        if (!md) return BenchmarkOutcome::failed("The developer workflow could not run: " + md.error() + ".");
        // One fetched algorithm for the whole run: a fetch per batch would be measured too.
        const EVP_MD* algorithm = md->get();
        return detail::runCPUDeveloperWith(
            std::move(stop), workers, targetSeconds,
            [&](int count, int rounds) { return hashBatch(algorithm, count, rounds, base); });
    } catch (const std::exception& error) {
        return BenchmarkOutcome::failed(std::string("The developer workflow could not run: ") + error.what() +
                                        ".");
    }
}

}  // namespace tallyforge::BenchmarkRunner
