// Driver of bench/sincos-choice: times the production-mix kernel with each candidate four-lane
// sine/cosine (SLEEF 1-ulp and 3.5-ulp, per-lane libm), interleaved so load drift hits all alike,
// and prints microseconds per kernel round. The engine uses the fastest on x86-64.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "workloads/cpu/production_mix_internal.h"

#if defined(__x86_64__)
#include <sleef.h>
#endif

namespace {

using tallyforge::BenchmarkRunner::detail::Float4;
using tallyforge::BenchmarkRunner::detail::LaneTrig;
using tallyforge::BenchmarkRunner::detail::mixKernel;

#if defined(__x86_64__)
// Passed to mixKernel as a type, so the choice of sine and cosine is made at compile time. The
// casts only relabel the same 16 bytes between two vector types; no lane is converted.
struct SleefU10 {
    static Float4 sin(Float4 x) {
        return reinterpret_cast<Float4>(Sleef_sinf4_u10(reinterpret_cast<__m128>(x)));
    }
    static Float4 cos(Float4 x) {
        return reinterpret_cast<Float4>(Sleef_cosf4_u10(reinterpret_cast<__m128>(x)));
    }
};
struct SleefU35 {
    static Float4 sin(Float4 x) {
        return reinterpret_cast<Float4>(Sleef_sinf4_u35(reinterpret_cast<__m128>(x)));
    }
    static Float4 cos(Float4 x) {
        return reinterpret_cast<Float4>(Sleef_cosf4_u35(reinterpret_cast<__m128>(x)));
    }
};
#endif

// The initialisers in main give only the name and kernel, so both totals start at zero. A plain
// function pointer lets the different mixKernel instantiations share one array, at the cost of one
// indirect call per slice.
struct Candidate {
    const char* name = nullptr;
    std::uint64_t (*kernel)(std::int64_t, std::int64_t) = nullptr;
    double seconds = 0;
    long rounds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
    Candidate candidates[] = {
        {"per-lane libm sinf/cosf", mixKernel<LaneTrig>},
#if defined(__x86_64__)
        {"SLEEF Sleef_sinf4_u10/cosf4_u10", mixKernel<SleefU10>},
        {"SLEEF Sleef_sinf4_u35/cosf4_u35", mixKernel<SleefU35>},
#endif
    };
    std::uint64_t sink = 0;
    // With the default 20 repeats, each candidate runs 20 x 26 = 520 rounds.
    constexpr int roundsPerSlice = 26;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (Candidate& candidate : candidates) {
            const auto start = std::chrono::steady_clock::now();
            // Within a repeat every candidate gets the same arguments. Folding the results into
            // sink keeps the calls from being optimised away.
            sink ^= candidate.kernel(repeat, roundsPerSlice);
            candidate.seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            candidate.rounds += roundsPerSlice;
        }
    }
    // Total time over total rounds, a mean and not a median: 0.052 s for 520 rounds prints as
    // 100.0 us.
    for (const Candidate& candidate : candidates) {
        std::printf("%-34s %8.1f us per round\n", candidate.name, candidate.seconds * 1e6 / candidate.rounds);
    }
    // Printing the fold is what makes the kernels' results count as used.
    std::printf("(fold %016llX)\n", static_cast<unsigned long long>(sink));
    return 0;
}
