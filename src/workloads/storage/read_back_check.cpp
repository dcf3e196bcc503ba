/*
 * Reads a finished test file back and compares it with the pattern that was written, turning the
 * first difference into a mismatch that names its place. The two verify functions differ in
 * request size and in the check they pass to one shared read loop, and both checks rest on the
 * same search for a differing byte. Results have two layers: the outer error says the file could
 * not be read, the inner answer says its content was wrong. readBackFailure runs such a
 * verification under the check's timer and turns either layer into a failed outcome.
 */
#include "workloads/storage/read_back_check.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/aligned_buffer.h"
#include "platform/check.h"
#include "platform/file_handle.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/storage_outcomes.h"

namespace tallyforge::BenchmarkRunner {
namespace {

// Serves both as the buffer's address alignment and as the unit request sizes are rounded to,
// because direct I/O may demand both.
constexpr std::size_t kBypassAlignment = 4096;
// SSD Random is read back in requests of this many bytes, each 4 KiB of them checked alone.
constexpr std::size_t kRandomReadBackRequest = 8U << 20;

// The byte index counts from the start of the block checked, so the position in the file is offset
// plus byte.
AnswerMismatch differsAt(std::uint64_t offset, std::size_t byte) {
    return AnswerMismatch::readBackAt(
        offset, "byte " + groupedDigits(byte) + " of the block read at offset " + groupedDigits(offset));
}

// The index of the first byte of `readBack` that differs from `block` repeated from the file's
// offset `offset`, if one does.
std::optional<std::size_t> firstDifference(std::span<const std::byte> readBack, std::uint64_t offset,
                                           std::span<const std::byte> block) {
    std::size_t at = 0;
    // A read may begin in the middle of a repetition. With a 4096-byte block and offset 10000 the
    // phase is 1808, so the first run compares 2288 bytes and later runs start at the block's
    // beginning.
    std::size_t phase = static_cast<std::size_t>(offset % block.size());
    while (at < readBack.size()) {
        const std::size_t run = std::min(readBack.size() - at, block.size() - phase);
        if (std::memcmp(readBack.data() + at, block.data() + phase, run) != 0) {
            // memcmp tells only that the run differs, not where, so the slow byte scan is paid
            // once, for the run that ends the search.
            for (std::size_t i = 0; i < run; ++i) {
                if (readBack[at + i] != block[phase + i]) return at + i;
            }
        }
        at += run;
        phase = 0;
    }
    return std::nullopt;
}

}  // namespace

KnownAnswer checkRepeatedBlock(std::span<const std::byte> readBack, std::uint64_t offset,
                               std::span<const std::byte> block) {
    // The search takes the offset modulo the block size, so an empty block would divide by zero.
    requireThat(!block.empty(), "checkRepeatedBlock", "the written block must not be empty");
    if (const auto byte = firstDifference(readBack, offset, block))
        return unexpected(differsAt(offset, *byte));
    return {};
}

KnownAnswer checkRandomRead(std::span<const std::byte> readBack, std::uint64_t offset,
                            std::span<const std::byte> prefillBlock, std::span<const std::byte> writeBlock) {
    requireThat(!prefillBlock.empty(), "checkRandomRead", "the prefill block must not be empty");
    const auto prefilled = firstDifference(readBack, offset, prefillBlock);
    if (!prefilled) return {};
    // The write block is compared from its first byte, whatever the offset, so the piece must
    // start where a write could have started. A shorter piece at the file's end is compared with
    // the block's beginning only. The whole piece must match one of the two patterns.
    if (readBack.size() <= writeBlock.size() &&
        std::memcmp(readBack.data(), writeBlock.data(), readBack.size()) == 0) {
        return {};
    }
    // Against the prefill: the write block, where it differs, differs from its first byte on.
    return unexpected(differsAt(offset, *prefilled));
}

namespace {

// What one read request of the read-back must hold: ok or the difference.
using RequestCheck = std::function<KnownAnswer(std::span<const std::byte> read, std::uint64_t offset)>;

// Reads the first `fileSize` bytes of `file` in requests of `requestBytes` (a multiple of the
// bypass alignment), bypassing the page cache where allowed, and checks each with `check`.
Expected<KnownAnswer, PosixError> readBack(const std::filesystem::path& file, std::int64_t fileSize,
                                           std::size_t requestBytes, const RequestCheck& check) {
    auto handle = FileHandle::openForReading(file);
    if (!handle) return unexpected(std::move(handle.error()));
    auto buffer = AlignedBuffer::allocate(requestBytes, kBypassAlignment);
    if (!buffer) return unexpected(makePosixError("allocate the read-back buffer", buffer.error()));
    (void)requestCacheBypass(handle->descriptor());

    // A negative size becomes zero before the cast, which would otherwise wrap it to a huge
    // number; the loop then reads nothing and the answer is ok.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize, 0));
    for (std::uint64_t offset = 0; offset < size;) {
        // Whole aligned requests, also for a rest at the end, which the cache bypass wants; only
        // the first `size` bytes of the file are compared.
        auto got = handle->readUpTo(buffer->span());
        if (!got) return unexpected(std::move(got.error()));
        // End of file before `size` bytes is a wrong answer, not an I/O error, so it travels in
        // the inner result.
        if (*got == 0) {
            return KnownAnswer(unexpected(AnswerMismatch::readBackAt(
                offset, "the file ends at offset " + groupedDigits(offset) + " of " + groupedDigits(size))));
        }
        // With a size of 10000 and requests of 8192, the second request may return 4096 bytes from
        // a longer file, but only 1808 of them are compared.
        const auto counted = static_cast<std::size_t>(std::min<std::uint64_t>(*got, size - offset));
        // The first difference ends the reading, so the answer names the earliest one found.
        if (auto answer = check(buffer->span().first(counted), offset); !answer) return answer;
        offset += counted;
    }
    (void)handle->close();
    return KnownAnswer{};
}

// Rounds up to whole alignment units: 5000 gives 8192, while 4096 stays 4096.
std::size_t alignedUp(std::size_t bytes) {
    return (bytes + kBypassAlignment - 1) / kBypassAlignment * kBypassAlignment;
}

}  // namespace

Expected<KnownAnswer, PosixError> verifyRepeatedFile(const std::filesystem::path& file, std::int64_t fileSize,
                                                     std::span<const std::byte> block) {
    requireThat(!block.empty(), "verifyRepeatedFile", "the written block must not be empty");
    // Rounding can make a request longer than the block, so requests need not start on a
    // repetition. A 5000-byte block is read in 8192-byte requests, the second starting at byte
    // 3192 of the block; the check derives that from the offset.
    return readBack(file, fileSize, alignedUp(block.size()),
                    [block](std::span<const std::byte> read, std::uint64_t offset) {
                        return checkRepeatedBlock(read, offset, block);
                    });
}

Expected<KnownAnswer, PosixError> verifyRandomFile(const std::filesystem::path& file, std::int64_t fileSize,
                                                   std::span<const std::byte> prefillBlock,
                                                   std::span<const std::byte> writeBlock) {
    requireThat(!prefillBlock.empty() && !writeBlock.empty() && writeBlock.size() % kBypassAlignment == 0,
                "verifyRandomFile", "a prefill block and a write block of whole 4 KiB");
    const std::size_t access = writeBlock.size();
    // A whole number of accesses per request keeps a piece from straddling two full requests:
    // 4096-byte accesses give 2048 pieces, 12288-byte ones 682. An access larger than the request
    // constant is read one at a time.
    const std::size_t requestBytes = std::max(kRandomReadBackRequest / access, std::size_t{1}) * access;
    return readBack(
        file, fileSize, requestBytes,
        [&](std::span<const std::byte> read, std::uint64_t offset) -> KnownAnswer {
            // Each piece is judged alone because neighbours may hold different patterns, and its
            // own offset is passed on so that a mismatch names the piece, not the large request.
            for (std::size_t at = 0; at < read.size(); at += access) {
                const std::span<const std::byte> one = read.subspan(at, std::min(access, read.size() - at));
                if (auto answer = checkRandomRead(one, offset + at, prefillBlock, writeBlock); !answer)
                    return answer;
            }
            return {};
        });
}

std::optional<BenchmarkOutcome> readBackFailure(BenchmarkID id, std::string_view failurePrefix,
                                                const WorkCheck& check, const ReadBack& readBack) {
    // A skipped check never calls `readBack`, so the file is not even opened.
    if (check.skipForBench) return std::nullopt;
    // The lambda bounds the timer's lifetime to the read-back itself, leaving the building of the
    // outcome text outside it.
    const Expected<KnownAnswer, PosixError> verified = [&] {
        const CheckTimer timer(check.cost);
        return readBack();
    }();
    if (!verified) return storageFailure(failurePrefix, verified.error().description);
    if (!*verified) return BenchmarkOutcome::failed(mismatchText(id, verified->error(), check.loop));
    return std::nullopt;
}

}  // namespace tallyforge::BenchmarkRunner
