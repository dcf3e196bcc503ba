/*
 * Recomputes sampled elements of a triad from its inputs and compares them with what was written,
 * stopping at the first difference. checkTriadPass maps the arrays' roles after a pass onto
 * checkTriadSample, which walks the indexes and hands each to compareElement.
 */
#include "workloads/cpu/memory_stream_check.h"

#include <bit>
#include <cstdint>
#include <string>

#include "model/text_rules.h"
#include "platform/check.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace tallyforge::BenchmarkRunner {
namespace {

KnownAnswer compareElement(std::span<const float> written, std::span<const float> source,
                           std::span<const float> scaled, float s, std::size_t i) {
    // The library is built with -ffp-contract=off: this is the multiply and the add the triad does.
    const float expected = source[i] + scaled[i] * s;
    // Comparing bit patterns tells 0.0 from -0.0 and accepts an identical NaN, neither of which ==
    // would do.
    if (std::bit_cast<std::uint32_t>(written[i]) == std::bit_cast<std::uint32_t>(expected)) return {};
    return unexpected(AnswerMismatch::computed("element " + groupedDigits(i) + ": " + format(written[i], 6) +
                                               " instead of " + format(expected, 6)));
}

}  // namespace

KnownAnswer checkTriadSample(std::span<const float> written, std::span<const float> source,
                             std::span<const float> scaled, float s, std::size_t stride) {
    requireThat(written.size() == source.size() && written.size() == scaled.size(), "checkTriadSample",
                "the three arrays must have one length");
    requireThat(stride >= 1, "checkTriadSample", "the stride must be at least 1");
    for (std::size_t i = 0; i < written.size(); i += stride) {
        if (auto found = compareElement(written, source, scaled, s, i); !found) return found;
    }
    if (written.empty()) return {};
    // The stride can step past the end: 10 elements at stride 4 sample 0, 4 and 8, so element 9 is
    // added here. The empty case has returned already, which keeps size() - 1 from wrapping.
    return compareElement(written, source, scaled, s, written.size() - 1);
}

KnownAnswer checkTriadPass(const detail::StreamArrays& arrays, std::int64_t pass, std::size_t stride) {
    return checkTriadSample(arrays.source(), arrays.destination(), arrays.scaled(), detail::triadScale(pass),
                            stride);
}

}  // namespace tallyforge::BenchmarkRunner
