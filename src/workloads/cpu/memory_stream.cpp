/*
 * Repeats a streaming triad over three float arrays for a set time and turns the bytes counted
 * into a bandwidth and a score. runMemoryStreamWith creates the arrays, calls
 * StreamArrays::runPass in a timed loop and has outputs verified by checkTriadPass, either inside
 * the loop or once after it. runPass chooses source and destination from a flag that it flips
 * afterwards, and derives its scale from the pass number, so a check needs the number of the pass
 * that just ran and must come before the next one.
 */
#include "workloads/cpu/memory_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "model/known_answer.h"
#include "model/text_rules.h"
#include "platform/timed_loop.h"
#include "workloads/cpu/memory_stream_check.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr double bytesPerGigabyte = 1e9;
constexpr double scoreMultiplier = 470.0;
constexpr std::size_t countedBytesPerElement = memoryStreamBytesPerElement;
constexpr std::size_t cacheLine = 64;

}  // namespace

namespace detail {
namespace {

#if defined(__x86_64__)
// Scalar until `c + i` sits on an `alignment` boundary (non-temporal stores need it); returns i.
inline std::size_t alignHead(float* c, const float* a, const float* b, float s, std::size_t n,
                             std::size_t alignment) {
    std::size_t i = 0;
    // Each step advances c by 4 bytes, so a c lying 20 bytes past a 32-byte boundary takes three
    // scalar steps. The i < n test ends the loop for arrays too short to reach a boundary.
    while (i < n && reinterpret_cast<std::uintptr_t>(c + i) % alignment != 0) {
        c[i] = a[i] + b[i] * s;
        ++i;
    }
    return i;
}

#endif

}  // namespace

#if defined(__x86_64__)
// Whole cache lines per iteration, so every line leaves the write-combining buffer complete.
__attribute__((target("avx"))) void triadStreamingAVX(float* c, const float* a, const float* b, float s,
                                                      std::size_t n) {
    std::size_t i = alignHead(c, a, b, s, n, 32);
    const __m256 scale = _mm256_set1_ps(s);
    // Only c has been aligned, hence the unaligned loads from a and b. With an aligned c and n =
    // 100, six blocks cover 96 elements and the scalar tail does the last 4. Writing the test as i
    // <= n - 16 instead would wrap for n below 16.
    for (; i + 16 <= n; i += 16) {
        _mm256_stream_ps(c + i,
                         _mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_mul_ps(_mm256_loadu_ps(b + i), scale)));
        _mm256_stream_ps(c + i + 8, _mm256_add_ps(_mm256_loadu_ps(a + i + 8),
                                                  _mm256_mul_ps(_mm256_loadu_ps(b + i + 8), scale)));
    }
    for (; i < n; ++i) c[i] = a[i] + b[i] * s;
    _mm_sfence();  // the streamed lines are visible before the next pass reads them
}

// Works like the AVX form in four-lane steps, for which 16-byte alignment of c is enough. Multiply
// and add stay separate instructions, so the results match the scalar head and tail bit for bit.
void triadStreamingSSE(float* c, const float* a, const float* b, float s, std::size_t n) {
    std::size_t i = alignHead(c, a, b, s, n, 16);
    const __m128 scale = _mm_set1_ps(s);
    for (; i + 16 <= n; i += 16) {
        for (std::size_t k = 0; k < 16; k += 4) {
            _mm_stream_ps(c + i + k,
                          _mm_add_ps(_mm_loadu_ps(a + i + k), _mm_mul_ps(_mm_loadu_ps(b + i + k), scale)));
        }
    }
    for (; i < n; ++i) c[i] = a[i] + b[i] * s;
    _mm_sfence();
}
#endif

// Pass 25 has remainder 3 and so scale 1.031. The run and the check both call this function, which
// gives them the same float; a scale computed separately could differ in its last bit and fail a
// correct pass.
float triadScale(std::int64_t pass) {
    return static_cast<float>(static_cast<double>(pass % 11) * 0.007 + 1.01);
}

void triadPlain(float* c, const float* a, const float* b, float s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) c[i] = a[i] + b[i] * s;
}

void triadStreaming(float* c, const float* a, const float* b, float s, std::size_t n) {
#if defined(__x86_64__)
    // The processor is queried on the first call and the answer kept, so later passes pay just for
    // a branch.
    static const bool hasAVX = __builtin_cpu_supports("avx");
    if (hasAVX) {
        triadStreamingAVX(c, a, b, s, n);
    } else {
        triadStreamingSSE(c, a, b, s, n);
    }
#else
    triadPlain(c, a, b, s, n);
#endif
}

AlignedFloats AlignedFloats::allocate(std::size_t count) {
    AlignedFloats array;
    // The bound leaves room for the rounding below: at the largest accepted count the byte size is
    // still 256 short of the maximum, so adding 63 cannot wrap.
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(float) - cacheLine)
        return array;
    // aligned_alloc expects a size that is a multiple of the alignment. 17 floats take 68 bytes
    // and get 128, while size_ still records 17.
    const std::size_t bytes = (count * sizeof(float) + cacheLine - 1) / cacheLine * cacheLine;
    array.data_.reset(static_cast<float*>(std::aligned_alloc(cacheLine, bytes)));
    if (array.data_) array.size_ = count;
    return array;
}

Expected<StreamArrays, std::string> StreamArrays::create(std::size_t elements) {
    StreamArrays arrays;
    arrays.a_ = AlignedFloats::allocate(elements);
    arrays.b_ = AlignedFloats::allocate(elements);
    arrays.c_ = AlignedFloats::allocate(elements);
    if (!arrays.a_ || !arrays.b_ || !arrays.c_) {
        return unexpected("could not allocate three arrays of " + std::to_string(elements) + " floats");
    }
    arrays.elements_ = elements;
    // Filling also faults every page in, so no page fault lands in a timed pass.
    std::fill_n(arrays.a_.data(), elements, 1.125f);
    std::fill_n(arrays.b_.data(), elements, 2.25f);
    std::fill_n(arrays.c_.data(), elements, 0.5f);
    return arrays;
}

// B is never written, so values build up from pass to pass: pass 0 turns 1.125 into about 1.125 +
// 2.25 * 1.01 = 3.3975, and pass 1 adds 2.25 * 1.017 to that.
void StreamArrays::runPass(std::int64_t pass) {
    const AlignedFloats& source = sourceArray();
    // data() on a const AlignedFloats still returns a writable pointer, since the constness covers
    // the owner and not the floats.
    const AlignedFloats& destination = destinationArray();
    triadStreaming(destination.data(), source.data(), b_.data(), triadScale(pass), elements_);
    exchanged_ = !exchanged_;
}

}  // namespace detail

BenchmarkOutcome runMemoryStream(std::stop_token stop, double targetSeconds, std::size_t elements,
                                 const WorkCheck& check) {
    // The empty fault tests false after the loop, so an ordinary run leaves the arrays as the last
    // pass wrote them.
    return detail::runMemoryStreamWith(std::move(stop), targetSeconds, elements, {}, check);
}

BenchmarkOutcome detail::runMemoryStreamWith(std::stop_token stop, double targetSeconds, std::size_t elements,
                                             const StreamFault& fault, const WorkCheck& check) {
    const auto failed = [](const std::string& why) {
        return BenchmarkOutcome::failed("The memory stream could not run: " + why + ".");
    };
    try {
        if (elements == 0) return failed("the arrays need at least one element");
        auto arrays = detail::StreamArrays::create(elements);
        if (!arrays) return failed(arrays.error());

        const auto mismatchOutcome = [&](const AnswerMismatch& mismatch) {
            return BenchmarkOutcome::failed(mismatchText(BenchmarkID::memoryStream, mismatch, check.loop));
        };
        // Pass `pass`, just run, against its known answer; `unit` numbers it for the test seam.
        const auto checkedPass = [&](std::int64_t unit, std::int64_t pass) {
            const CheckTimer timer(check.cost);
            if (check.corrupts(unit)) {
                const std::span<float> written = arrays->lastWritten();
                // Flips the lowest mantissa bit, the smallest change a float can have. Element 0
                // is sampled at every stride, so the check is bound to meet it, and elements == 0
                // was refused earlier, so it exists.
                written[0] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(written[0]) ^ 1U);
            }
            return checkTriadPass(*arrays, pass);
        };
        std::int64_t passes = 0;
        // A default KnownAnswer counts as a match, so without per-pass checks the loop body keeps
        // returning true.
        KnownAnswer timedAnswer;
        const double elapsed = runTimedLoop(stop, targetSeconds, [&] {
            arrays->runPass(passes);
            // Runs before passes is incremented, because the check recomputes the scale from the
            // number runPass was given.
            if (check.verifyEveryUnit) timedAnswer = checkedPass(passes, passes);
            ++passes;
            return timedAnswer.has_value();
        });
        if (!timedAnswer) return mismatchOutcome(timedAnswer.error());
        // Outside the span: the last pass's output against its known answer.
        if (passes > 0 && !check.verifyEveryUnit && !check.skipForBench) {
            if (fault) fault(arrays->lastWritten());
            // passes has already moved on: after 40 passes the last one ran as number 39. The unit
            // is 0 because this is the sole check of the run.
            if (auto answer = checkedPass(0, passes - 1); !answer) return mismatchOutcome(answer.error());
        }

        const auto bytesPerPass = static_cast<std::uint64_t>(elements * countedBytesPerElement);
        // For the standard arrays, 1,000 passes in 12 seconds are 192e9 bytes, which gives 16 GB/s
        // and a score of 7,520.
        const double bandwidth = static_cast<double>(static_cast<std::uint64_t>(passes) * bytesPerPass) /
                                 elapsed / bytesPerGigabyte;
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = bandwidth * scoreMultiplier;
        outcome.primary = {"Bandwidth", format(bandwidth, 2), "GB/s"};
        // 192,000,000 bytes in whole MiB is 183 for the standard arrays; other sizes say their own.
        outcome.secondary = MeasurementLine{"Working Set", std::to_string(bytesPerPass / 1'048'576), "MB"};
        outcome.duration = elapsed;
        outcome.detail =
            "Sustained stream triad with " + std::to_string(passes) + " passes over a large working set.";
        return outcome;
    } catch (const std::exception& error) {
        return failed(error.what());
    }
}

}  // namespace tallyforge::BenchmarkRunner
