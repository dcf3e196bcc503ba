#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "model/answer_checking.h"
#include "model/records.h"
#include "workloads/storage/storage_probe.h"

namespace tallyforge::BenchmarkRunner {

inline constexpr std::int64_t kRandomAccessSize = 4096;
inline constexpr std::int64_t kRandomReadsPerPhase = 4096;
inline constexpr std::int64_t kRandomWritesPerPhase = 2048;

// The offsets of the random test: Knuth's MMIX linear congruential generator, advanced before
// every access; offset = (state mod blocks) x 4096. For the 512 MiB file (2^17 blocks) that is
// (state AND 0x1FFFF) x 4096.
class RandomOffsets {
public:
    explicit RandomOffsets(std::int64_t fileSize, std::uint64_t seed = 0x1234567890ABCDEFULL)
        : blocks_(static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize / kRandomAccessSize, 1))),
          state_(seed) {}
    std::uint64_t next() {
        state_ = state_ * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
        return (state_ % blocks_) * static_cast<std::uint64_t>(kRandomAccessSize);
    }

private:
    std::uint64_t blocks_;
    std::uint64_t state_;
};

struct SSDRandomOptions {
    std::int64_t fileSize = 512LL << 20;        // a multiple of 4096
    std::int64_t prefillBlockSize = 8LL << 20;  // the untimed fill is written in blocks of this
    double targetSeconds = 15.0;
    // Where the scratch directory goes; absent: the user's temporary directory.
    std::optional<std::filesystem::path> temporaryDirectory;
    // readPhaseEnded / writePhaseEnded after every phase, with the operations so far.
    StorageProbe probe;
    TestFileProbe testFileWritten;  // after the prefill
    // The read-back's loop (named in a difference), its cost sink, and for benches the choice to
    // skip it; a storage test has no units to check inside its timing nor a bit to flip.
    WorkCheck check;
};

// "SSD Random": prefills a file, then alternates phases of 4096 random 4 KiB reads and 2048
// random 4 KiB writes (made durable once per phase) until the target time, and reports IOPS.
// Cancellation is looked at between the blocks of the prefill (a stop there ends the test with the
// failed outcome "Random SSD test was cancelled.") and after each full read and write cycle, where
// it ends the loop with an ok outcome. Unless stopped, the file is then read back untimed, every
// 4 KiB of it either the prefill's or the write block, else the test fails naming the offset of
// the 4 KiB that differs. Never throws; the scratch directory is gone when it returns.
BenchmarkOutcome runSSDRandom(std::stop_token stop, const SSDRandomOptions& options = {});

}  // namespace tallyforge::BenchmarkRunner
