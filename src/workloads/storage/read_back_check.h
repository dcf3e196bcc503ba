#pragma once

// The storage tests' known answer: what is read back must be what was written. Every check names
// the file offset of the block (the read request) in which the first difference lies.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "model/answer_checking.h"
#include "model/known_answer.h"
#include "model/records.h"
#include "platform/expected.h"
#include "platform/posix_error.h"

namespace tallyforge::BenchmarkRunner {

// `readBack` was read at `offset` from a file written as `block` repeated from offset 0 (the
// sequential tests write every request from one buffer). `block` is not empty.
KnownAnswer checkRepeatedBlock(std::span<const std::byte> readBack, std::uint64_t offset,
                               std::span<const std::byte> block);

// SSD Random: a block read at `offset` holds either what the prefill wrote there (`prefillBlock`
// repeated from offset 0) or the write block, which the write phases put at random offsets.
KnownAnswer checkRandomRead(std::span<const std::byte> readBack, std::uint64_t offset,
                            std::span<const std::byte> prefillBlock, std::span<const std::byte> writeBlock);

// Reads all `fileSize` bytes of `file` through a descriptor of its own, bypassing the page cache
// where the file system allows (so the data comes from the device, not from what the writes left
// in memory), in requests of `block`'s size, each checked with checkRepeatedBlock. A file shorter
// than `fileSize` differs at its end. Untimed: callers run it after the timed passes. A failure to
// open, read or allocate is the error; a difference is the KnownAnswer's.
Expected<KnownAnswer, PosixError> verifyRepeatedFile(const std::filesystem::path& file, std::int64_t fileSize,
                                                     std::span<const std::byte> block);

// SSD Random: all `fileSize` bytes of `file` read back as verifyRepeatedFile does, each
// write-block-sized piece checked with checkRandomRead. The write block is whole 4 KiB.
Expected<KnownAnswer, PosixError> verifyRandomFile(const std::filesystem::path& file, std::int64_t fileSize,
                                                   std::span<const std::byte> prefillBlock,
                                                   std::span<const std::byte> writeBlock);

using ReadBack = std::function<Expected<KnownAnswer, PosixError>()>;

// How a storage test ends with its read-back: runs `readBack` (its time is the check's, alone)
// and gives the failed outcome of benchmark `id` when the file did not read back as written (its
// mismatch text, naming the check's loop) or could not be read back (`failurePrefix` and the
// error); none when it read back, or when the check is skipped for a bench.
std::optional<BenchmarkOutcome> readBackFailure(BenchmarkID id, std::string_view failurePrefix,
                                                const WorkCheck& check, const ReadBack& readBack);

}  // namespace tallyforge::BenchmarkRunner
