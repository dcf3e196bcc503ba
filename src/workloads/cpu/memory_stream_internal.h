#pragma once

// The triad kernels and the arrays behind runMemoryStream, exposed for tests and the bench.
// Not part of the engine's interface.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

#include "model/answer_checking.h"
#include "model/records.h"
#include "platform/expected.h"

namespace tallyforge::BenchmarkRunner::detail {

// The pass's scale: the float nearest to (p mod 11) * 0.007 + 1.01, cycling 1.01 .. 1.08.
float triadScale(std::int64_t pass);

// c[i] = a[i] + b[i] * s for i < n, a single-precision multiply and then an add, with ordinary
// stores. The reference the engine's form must match bit for bit.
void triadPlain(float* c, const float* a, const float* b, float s, std::size_t n);

// The same values, written the way the engine writes them: on x86-64 with non-temporal stores
// (AVX where the processor has it, SSE otherwise), which skip reading each destination line into
// the cache before overwriting it; elsewhere the plain loop. Any alignment, any n.
void triadStreaming(float* c, const float* a, const float* b, float s, std::size_t n);

#if defined(__x86_64__)
// The two x86-64 forms triadStreaming chooses between; the AVX one only where the CPU has AVX.
void triadStreamingSSE(float* c, const float* a, const float* b, float s, std::size_t n);
void triadStreamingAVX(float* c, const float* a, const float* b, float s, std::size_t n);
#endif

// A float array on a 64-byte (cache line) boundary; move-only, freed on destruction.
class AlignedFloats {
public:
    AlignedFloats() = default;
    // Empty when `count` is 0 or the memory cannot be had.
    static AlignedFloats allocate(std::size_t count);

    float* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

private:
    struct Free {
        void operator()(float* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<float[], Free> data_;
    std::size_t size_ = 0;
};

// The three arrays of the triad, filled with 1.125 (A), 2.25 (B) and 0.5 (C).
class StreamArrays {
public:
    static Expected<StreamArrays, std::string> create(std::size_t elements);

    // One pass with the scale of pass number `pass`: writes the destination from the source and
    // B, then the two exchange roles, so the array just written is the next pass's source.
    void runPass(std::int64_t pass);

    std::span<const float> source() const { return {sourceArray().data(), elements_}; }
    std::span<const float> destination() const { return {destinationArray().data(), elements_}; }
    std::span<const float> scaled() const { return {b_.data(), elements_}; }
    // What the last pass wrote (the source), writable for the fault-injection seam below.
    std::span<float> lastWritten() { return {sourceArray().data(), elements_}; }

private:
    const AlignedFloats& sourceArray() const { return exchanged_ ? c_ : a_; }
    const AlignedFloats& destinationArray() const { return exchanged_ ? a_ : c_; }

    AlignedFloats a_, b_, c_;
    std::size_t elements_ = 0;
    bool exchanged_ = false;  // the roles of A and C, kept as a flag so moves cannot leave stale pointers
};

// Changes what the last timed pass wrote before its known-answer check (tests only).
using StreamFault = std::function<void(std::span<float> lastWritten)>;

// runMemoryStream with a fault injected after the timed loop, outside the span.
BenchmarkOutcome runMemoryStreamWith(std::stop_token stop, double targetSeconds, std::size_t elements,
                                     const StreamFault& fault, const WorkCheck& check = {});

}  // namespace tallyforge::BenchmarkRunner::detail
