/*
 * Hashes single SHA-256 rounds for worker threads through OpenSSL functions reached by a table.
 * fetchSHA256() has to succeed before hashRound(), which takes its algorithm and relies on the
 * library being open. A slot gets its context and block on first use and keeps them, so later
 * rounds only stamp three bytes and hash. Errors come back as values, with OpenSSL's own text
 * where it queued some.
 */
#include "workloads/cpu/workflow_hashing.h"

#include "workloads/cpu/developer_workflow.h"

#include <cstring>
#include <new>

namespace tallyforge::BenchmarkRunner::detail {
namespace {

// The oldest error OpenSSL queued on this thread, and the queue emptied for the next call.
std::string openSSLErrorText() {
    const OpenSSLFunctions& fn = openedOpenSSL();
    const unsigned long code = fn.ERR_get_error();
    fn.ERR_clear_error();
    if (code == 0) return "no detail from OpenSSL";
    char text[256];
    fn.ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

Expected<DigestAlgorithm, Failure> fetchSHA256() {
    auto library = openSSL();
    if (!library) return unexpected(Failure(library.error()));
    DigestAlgorithm md((*library)->EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!md) return unexpected(Failure("SHA-256 is not available from OpenSSL: " + openSSLErrorText()));
    return md;
}

std::optional<Failure> batchShapeError(int workers, std::size_t seedBytes) {
    if (workers > maxWorkflowWorkers) {
        return Failure("a workflow batch takes at most " + std::to_string(maxWorkflowWorkers) +
                       " workers, not " + std::to_string(workers));
    }
    if (seedBytes < 3) return Failure("the workflow block needs at least 3 bytes");
    return std::nullopt;
}

std::uint8_t workerIndexFold(int workers) {
    std::uint8_t folded = 0;
    // Five workers give 0^1^2^3^4 = 4; zero workers give 0.
    for (int worker = 0; worker < workers; ++worker) folded ^= static_cast<std::uint8_t>(worker);
    return folded;
}

Expected<void, Failure> copySeed(HashingSlot& slot, std::span<const std::uint8_t> seed) {
    if (!slot.block) {
        // The block is sized only here, so later calls on the same slot must bring a seed of the
        // same length.
        slot.block.reset(new (std::nothrow) std::uint8_t[seed.size()]);
        if (!slot.block) return unexpected(Failure("out of memory for a worker's data block"));
    }
    std::memcpy(slot.block.get(), seed.data(), seed.size());
    return {};
}

Expected<std::uint8_t, Failure> hashRound(const EVP_MD* md, HashingSlot& slot, std::uint8_t index, int r,
                                          std::span<const std::uint8_t> seed) {
    // Only reached with the algorithm a successful fetchSHA256() gave, so libcrypto is open.
    const OpenSSLFunctions& fn = openedOpenSSL();
    if (!slot.context) {
        slot.context.reset(fn.EVP_MD_CTX_new());
        if (!slot.context) {
            return unexpected(Failure("SHA-256 context could not be created: " + openSSLErrorText()));
        }
    }
    if (!slot.block) {
        if (auto copied = copySeed(slot, seed); !copied) return unexpected(copied.error());
    }
    std::uint8_t* block = slot.block.get();
    // Round 300 stamps 44 (300 mod 256) here and 84 (9300 mod 256) in the third byte. The unsigned
    // multiplication there wraps for a large r, where a signed one would overflow.
    block[0] = static_cast<std::uint8_t>(r);
    block[1] = index;
    block[2] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r) * 31u);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Initialising again resets the context the previous round finished, which lets one context
    // serve many rounds. A zero length is refused because digest[0] would then be unset.
    if (fn.EVP_DigestInit_ex2(slot.context.get(), md, nullptr) != 1 ||
        fn.EVP_DigestUpdate(slot.context.get(), block, seed.size()) != 1 ||
        fn.EVP_DigestFinal_ex(slot.context.get(), digest, &length) != 1 || length == 0) {
        return unexpected(Failure("SHA-256 failed: " + openSSLErrorText()));
    }
    return static_cast<std::uint8_t>(digest[0]);
}

}  // namespace tallyforge::BenchmarkRunner::detail
