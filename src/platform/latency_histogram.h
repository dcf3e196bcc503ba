#pragma once

// Durations of many short units of work (an I/O, a frame, a tile) in a fixed table of log-linear
// buckets, so any number of them costs 4.5 KB and any percentile is read back within a stated
// error. Each worker of a pass records into its own histogram (no shared write, nothing
// allocated while it records); after the pass the store merges them and reads the percentiles
// (run/frame_percentiles.h) for the result.
//
// Buckets: a value below 2^(kBits+1) ns has a bucket of its own; above, each power of two is cut
// into 2^kBits equal buckets. A bucket is read back as its midpoint (kept within the smallest
// and largest value recorded), so a percentile is off from the recorded value at that rank by at
// most kRelativeError of it. Values at or beyond 2^kTopBit ns (about 18 minutes) share the last
// bucket; the largest value is kept exactly.

#include <array>
#include <cstdint>
#include <optional>

namespace tallyforge {

class LatencyHistogram {
public:
    static constexpr int kBits = 5;
    static constexpr int kTopBit = 40;
    static constexpr double kRelativeError = 1.0 / (1 << (kBits + 1));  // 1/64, about 1.6 %
    static constexpr std::size_t kBuckets = static_cast<std::size_t>(kTopBit - kBits + 1) << kBits;

    void record(std::uint64_t nanoseconds) noexcept;
    // Adds `other`'s values, as if they had been recorded here.
    void merge(const LatencyHistogram& other) noexcept;

    std::uint64_t count() const noexcept { return count_; }
    // Absent before the first value.
    std::optional<std::uint64_t> smallest() const noexcept;
    std::optional<std::uint64_t> largest() const noexcept;
    // The value at nearest rank ceil(share * count) (share in (0, 1]), within kRelativeError;
    // absent when nothing was recorded.
    std::optional<double> percentile(double share) const noexcept;
    // The sum of the `n` largest values (each read back as its bucket's value), within
    // kRelativeError; for the mean of the slowest frames.
    double sumOfLargest(std::uint64_t n) const noexcept;

    // The bucket of a value and the value a bucket stands for (its midpoint), for the tests.
    static std::size_t bucketOf(std::uint64_t nanoseconds) noexcept;
    static double bucketValue(std::size_t bucket) noexcept;

private:
    double valueOf(std::size_t bucket) const noexcept;

    std::array<std::uint32_t, kBuckets> counts_{};
    std::uint64_t count_ = 0;
    std::uint64_t smallest_ = UINT64_MAX;
    std::uint64_t largest_ = 0;
};

}  // namespace tallyforge
