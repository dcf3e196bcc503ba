/*
 * Counts durations in log-linear buckets and answers questions about them from the counts alone.
 * record() and merge() fill the table and keep the exact extremes beside it; percentile() walks
 * the buckets upwards and sumOfLargest() downwards, both reading a bucket through valueOf().
 * bucketOf() and bucketValue() are inverse mappings and have to change together.
 */
#include "platform/latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tallyforge {
namespace {

// With kBits at 5 this is 64, and kPerGroup is 32.
constexpr std::uint64_t kDirect = std::uint64_t{1} << (LatencyHistogram::kBits + 1);
constexpr std::uint64_t kPerGroup = std::uint64_t{1} << LatencyHistogram::kBits;

// A bucket's count stops at its largest value rather than wrapping (4 billion values of one
// bucket in one pass is far beyond any workload, but a wrap would be silent).
void addSaturating(std::uint32_t& count, std::uint64_t more) {
    // Added in 64 bits, so the sum cannot wrap before it is capped.
    const std::uint64_t sum = count + more;
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

}  // namespace

// For 100 the top bit is 6, so errorBits is 1, base 64 and offset 50 & 31 = 18: bucket 82. The
// first value past the direct range, 64, lands in bucket 64, so the numbering has no gap.
std::size_t LatencyHistogram::bucketOf(std::uint64_t nanoseconds) noexcept {
    if (nanoseconds < kDirect) return static_cast<std::size_t>(nanoseconds);
    const int msb = std::bit_width(nanoseconds) - 1;  // >= kBits + 1
    // A top bit of 40 would give base 1152, one past the end of the table.
    if (msb >= kTopBit) return kBuckets - 1;
    const int errorBits = msb - kBits;
    const auto base = static_cast<std::size_t>(errorBits + 1) << kBits;
    const auto offset = static_cast<std::size_t>((nanoseconds >> errorBits) & (kPerGroup - 1));
    return base + offset;
}

double LatencyHistogram::bucketValue(std::size_t bucket) noexcept {
    if (bucket < kDirect) return static_cast<double>(bucket);
    const int errorBits = static_cast<int>(bucket >> kBits) - 1;
    const std::uint64_t offset = bucket & (kPerGroup - 1);
    const std::uint64_t low = (kPerGroup + offset) << errorBits;
    const double width = std::ldexp(1.0, errorBits);
    // Midpoint of the whole numbers in the bucket: bucket 82 holds 100 and 101 and gives 100.5.
    return static_cast<double>(low) + (width - 1) / 2;
}

void LatencyHistogram::record(std::uint64_t nanoseconds) noexcept {
    addSaturating(counts_[bucketOf(nanoseconds)], 1);
    ++count_;
    smallest_ = std::min(smallest_, nanoseconds);
    largest_ = std::max(largest_, nanoseconds);
}

void LatencyHistogram::merge(const LatencyHistogram& other) noexcept {
    for (std::size_t i = 0; i < kBuckets; ++i) {
        if (other.counts_[i] != 0) addSaturating(counts_[i], other.counts_[i]);
    }
    // An empty `other` changes nothing, since its extremes start at UINT64_MAX and 0.
    count_ += other.count_;
    smallest_ = std::min(smallest_, other.smallest_);
    largest_ = std::max(largest_, other.largest_);
}

std::optional<std::uint64_t> LatencyHistogram::smallest() const noexcept {
    if (count_ == 0) return std::nullopt;
    return smallest_;
}

std::optional<std::uint64_t> LatencyHistogram::largest() const noexcept {
    if (count_ == 0) return std::nullopt;
    return largest_;
}

double LatencyHistogram::valueOf(std::size_t bucket) const noexcept {
    // The last bucket has no upper edge; the largest value stands for it.
    if (bucket == kBuckets - 1 && largest_ >= (std::uint64_t{1} << kTopBit))
        return static_cast<double>(largest_);
    // With 100 as the only value recorded, the midpoint 100.5 is pulled back to 100.
    return std::clamp(bucketValue(bucket), static_cast<double>(smallest_), static_cast<double>(largest_));
}

std::optional<double> LatencyHistogram::percentile(double share) const noexcept {
    if (count_ == 0) return std::nullopt;
    share = std::clamp(share, 0.0, 1.0);
    // Ranks count from 1: a share of 0.25 over 10 values gives rank 3, and a share of 0 still
    // gives rank 1.
    const auto rank = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(
               count_, static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(count_)))));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        seen += counts_[i];
        if (seen >= rank) return valueOf(i);
    }
    return static_cast<double>(largest_);  // only after a count saturated
}

double LatencyHistogram::sumOfLargest(std::uint64_t n) const noexcept {
    double sum = 0;
    // The test reads `i` before the decrement, so the body runs from the last bucket down to 0
    // without the unsigned index wrapping.
    for (std::size_t i = kBuckets; i-- > 0 && n > 0;) {
        const std::uint64_t taken = std::min<std::uint64_t>(n, counts_[i]);
        sum += static_cast<double>(taken) * valueOf(i);
        n -= taken;
    }
    return sum;
}

}  // namespace tallyforge
