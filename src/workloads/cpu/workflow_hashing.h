#pragma once

// The SHA-256 round that the CPU Workflow repeats, and the OpenSSL handles it needs. Not part of
// the engine's interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/expected.h"
#include "platform/failure.h"
#include "workloads/cpu/openssl_functions.h"

namespace tallyforge::BenchmarkRunner::detail {

struct DigestAlgorithmFree {
    void operator()(EVP_MD* md) const noexcept { openedOpenSSL().EVP_MD_free(md); }
};
using DigestAlgorithm = std::unique_ptr<EVP_MD, DigestAlgorithmFree>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { openedOpenSSL().EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// SHA-256 from libcrypto, opening it the first time.
Expected<DigestAlgorithm, Failure> fetchSHA256();

// Why a batch of `workers` workers over a seed of `seedBytes` bytes cannot run, if it cannot: the
// kernel stamps the worker index into one byte and three bytes into the block.
std::optional<Failure> batchShapeError(int workers, std::size_t seedBytes);

// What one hashing thread keeps between the rounds it runs: a digest context and its own copy of
// the base block.
struct HashingSlot {
    DigestContext context;
    std::unique_ptr<std::uint8_t[]> block;
    // The batch the block was last copied for, where batches share slots (none yet: below -1).
    std::int64_t copiedFor = -2;
};

// XOR of the worker indices 0 .. workers-1 as bytes: what a batch's result holds besides its
// rounds' digest bytes, since each worker's accumulator starts at its index.
std::uint8_t workerIndexFold(int workers);

// Makes the slot's block a fresh copy of the seed (allocating it the first time). The copy is
// part of the measured work, so callers make it inside a batch.
Expected<void, Failure> copySeed(HashingSlot& slot, std::span<const std::uint8_t> seed);

// d[0] of SHA-256 over the slot's block as worker `index` stamps it for round `r`, copying the seed
// first if the slot has no block yet. Every round overwrites the same three bytes and leaves the
// rest equal to the seed, so a round depends only on (index, r) and any slot serves any worker.
Expected<std::uint8_t, Failure> hashRound(const EVP_MD* md, HashingSlot& slot, std::uint8_t index, int r,
                                          std::span<const std::uint8_t> seed);

}  // namespace tallyforge::BenchmarkRunner::detail
