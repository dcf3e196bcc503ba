// Driver of bench/triad-vs-reference: "Memory Stream" GB/s beside a plain single-threaded C++
// triad over arrays of the same size and contents, timed the same way, in one process. Runs the
// pair `rounds` times (argument 1, default 2) alternating the order, and prints each figure and the
// ratio of the means. With the argument "forms" it instead times the engine's plain loop and its
// streaming-store forms pass by pass, interleaved, over the same cache-line aligned arrays. With
// "stability [rounds]" (default 8) the engine's passes are checked one by one, as a stability
// test's loop runs them, and each side's worst round over its best is printed: the stability
// figure the machine itself allows, beside Tallyforge's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <utility>
#include <vector>

#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/memory_stream_internal.h"

namespace {

constexpr std::size_t elements = 16'000'000;
constexpr double seconds = 12.0;

// The reference: ordinary vectors, an ordinary loop left to the compiler (-O3), the same scale
// cycle and A/C exchange, 12 bytes counted per element and pass.
double referenceTriad(float& probe) {
    std::vector<float> a(elements, 1.125f), b(elements, 2.25f), c(elements, 0.5f);
    float* source = a.data();
    float* destination = c.data();
    const auto start = std::chrono::steady_clock::now();
    long passes = 0;
    double elapsed = 0;
    do {
        const float s = static_cast<float>(static_cast<double>(passes % 11) * 0.007 + 1.01);
        for (std::size_t i = 0; i < elements; ++i) destination[i] = source[i] + b[i] * s;
        std::swap(source, destination);
        ++passes;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    probe = source[elements / 2];  // keeps the stores observable
    return static_cast<double>(passes) * 12.0 * elements / elapsed / 1e9;
}

double tallyforgeTriad(bool everyPassChecked) {
    using namespace tallyforge;
    WorkCheck check;
    check.verifyEveryUnit = everyPassChecked;
    const BenchmarkOutcome outcome =
        BenchmarkRunner::runMemoryStream(std::stop_token{}, seconds, elements, check);
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "Memory Stream failed: %s\n", outcome.detail.c_str());
        std::exit(1);
    }
    return outcome.score / 470.0;  // the score is GB/s x 470; this is the unrounded rate
}

int compareForms() {
    using namespace tallyforge::BenchmarkRunner::detail;
    struct Form {
        const char* name;
        void (*triad)(float*, const float*, const float*, float, std::size_t);
        double seconds = 0;
        long passes = 0;
    };
    std::vector<Form> forms{{"plain loop, ordinary stores", triadPlain}};
#if defined(__x86_64__)
    forms.push_back({"SSE non-temporal stores", triadStreamingSSE});
    if (__builtin_cpu_supports("avx")) forms.push_back({"AVX non-temporal stores", triadStreamingAVX});
#endif
    AlignedFloats a = AlignedFloats::allocate(elements), b = AlignedFloats::allocate(elements),
                  c = AlignedFloats::allocate(elements);
    if (!a || !b || !c) return 1;
    std::fill_n(a.data(), elements, 1.125f);
    std::fill_n(b.data(), elements, 2.25f);
    std::fill_n(c.data(), elements, 0.5f);
    float* source = a.data();
    float* destination = c.data();
    for (int repeat = 0; repeat < 40; ++repeat) {
        for (Form& form : forms) {
            for (int pass = 0; pass < 5; ++pass) {
                const auto start = std::chrono::steady_clock::now();
                form.triad(destination, source, b.data(), triadScale(pass), elements);
                form.seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ++form.passes;
                std::swap(source, destination);
            }
        }
    }
    for (const Form& form : forms) {
        std::printf("%-30s %6.2f GB/s\n", form.name, form.passes * 12.0 * elements / form.seconds / 1e9);
    }
    return 0;
}

double worstOverBest(const std::vector<double>& rates) {
    const auto [worst, best] = std::minmax_element(rates.begin(), rates.end());
    return *best > 0 ? *worst / *best : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "forms") == 0) return compareForms();
    const bool stability = argc > 1 && std::strcmp(argv[1], "stability") == 0;
    const char* const roundsArgument =
        stability ? (argc > 2 ? argv[2] : nullptr) : (argc > 1 ? argv[1] : nullptr);
    const int rounds = roundsArgument != nullptr ? std::atoi(roundsArgument) : (stability ? 8 : 2);
    if (rounds < 1) {
        std::fprintf(stderr, "triad-vs-reference: rounds must be at least 1\n");
        return 2;
    }
    double tallyforgeSum = 0;
    double referenceSum = 0;
    std::vector<double> tallyforgeRates;
    std::vector<double> referenceRates;
    for (int round = 0; round < rounds; ++round) {
        float probe = 0;
        double tf = 0;
        double reference = 0;
        if (round % 2 == 0) {
            tf = tallyforgeTriad(stability);
            reference = referenceTriad(probe);
        } else {
            reference = referenceTriad(probe);
            tf = tallyforgeTriad(stability);
        }
        std::fflush(stdout);
        std::printf("round %d: Tallyforge Memory Stream %6.2f GB/s, reference triad %6.2f GB/s (probe %g)\n",
                    round + 1, tf, reference, static_cast<double>(probe));
        tallyforgeSum += tf;
        referenceSum += reference;
        tallyforgeRates.push_back(tf);
        referenceRates.push_back(reference);
    }
    if (stability) {
        std::printf(
            "worst/best over %d rounds: Tallyforge %.1f %%, reference %.1f %% (a stable machine holds >= 97 "
            "%%)\n",
            rounds, 100 * worstOverBest(tallyforgeRates), 100 * worstOverBest(referenceRates));
    }
    std::printf("mean: Tallyforge %.2f GB/s, reference %.2f GB/s, ratio %.3f (goal >= 1.0)\n",
                tallyforgeSum / rounds, referenceSum / rounds, tallyforgeSum / referenceSum);
    return 0;
}
