#include "workloads/cpu/production_mix.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "platform/batch_pipeline.h"
#include "platform/check.h"
#include "platform/parallel_for.h"
#include "platform/timed_loop.h"
#include "workloads/cpu/production_mix_internal.h"
#include "workloads/cpu/sleef_functions.h"

namespace tallyforge::BenchmarkRunner {
namespace detail {
namespace {

constexpr int warmUpRounds = 3;
constexpr int timedRounds = 26;

#if defined(__x86_64__) || defined(__i386__)
// Set once, before any kernel runs, by kernelUnavailable().
const SleefTrig* sleef = nullptr;

// SLEEF's 3.5-ulp four-lane routines, dispatched at run time to the best SSE/AVX2 variant. On the
// Xeon we build on (bench/sincos-choice) a round takes about 130 us with them, 180-210 us with the
// 1-ulp ones and 245-300 us with eight libm calls; compiling the kernel for AVX2 made it slower.
struct KernelTrig {
    static Float4 sin(Float4 x) { return reinterpret_cast<Float4>(sleef->sinf4(reinterpret_cast<__m128>(x))); }
    static Float4 cos(Float4 x) { return reinterpret_cast<Float4>(sleef->cosf4(reinterpret_cast<__m128>(x))); }
};

// Why the kernel cannot run (SLEEF could not be opened), or empty; opens it the first time.
const std::string& kernelUnavailable() {
    static const std::string why = [] {
        const auto opened = openSleef();
        if (!opened) return opened.error();
        sleef = *opened;
        return std::string();
    }();
    return why;
}
#else
// SLEEF's vector entry points carry other names on ARM64; per-lane libm calls keep this portable.
using KernelTrig = LaneTrig;

const std::string& kernelUnavailable() {
    static const std::string none;
    return none;
}
#endif

}  // namespace

std::uint64_t productionMixKernel(std::int64_t worker, std::int64_t rounds) {
    // runCPUWorkloadProfile reports a missing SLEEF as its outcome before any kernel runs.
    requireThat(kernelUnavailable().empty(), "productionMixKernel", "SLEEF must be available");
    return mixKernel<KernelTrig>(worker, rounds);
}

BenchmarkOutcome runCPUWorkloadProfileWith(std::stop_token stop, int workers, std::string name,
                                           double targetSeconds, const MixBatch& batch) {
    requireThat(workers >= 1, "runCPUWorkloadProfile", "workers must be at least 1");
    try {
        // Brings every worker thread up and the caches warm; deliberately deaf to the stop flag.
        (void)batch(workers, warmUpRounds);

        std::int64_t batches = 0;
        std::uint64_t checksum = 0;
        const double elapsed = runTimedLoop(stop, targetSeconds, [&] {
            checksum ^= batch(workers, timedRounds);
            ++batches;
            return true;
        });

        const double throughput = static_cast<double>(batches * workers * timedRounds) / elapsed;
        const double multiplier = workers == 1 ? 980.0 : 720.0;
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = throughput * multiplier;
        outcome.primary = {std::move(name), format(throughput, 2), "units/s"};
        outcome.secondary = MeasurementLine{"Threads", std::to_string(workers), ""};
        outcome.duration = elapsed;
        outcome.detail =
            "Mixed production workload: text/binary transforms, image math, simulation, lightweight ML, and "
            "SIMD mixing. Checksum " +
            checksumText(checksum) + ".";
        return outcome;
    } catch (const std::exception& error) {
        // Only resource exhaustion (thread or memory) gets here; the store must never see it thrown.
        return BenchmarkOutcome::failed(std::string("The production mix could not run: ") + error.what());
    }
}

}  // namespace detail

std::uint64_t runCPUMixedBatch(int workers, int roundsPerWorker) {
    if (workers <= 0) return 0;
    std::vector<std::uint64_t> words(static_cast<std::size_t>(workers), 0);
    parallelFor(workers, [&](std::int64_t worker) {
        words[static_cast<std::size_t>(worker)] = detail::productionMixKernel(worker, roundsPerWorker);
    });
    std::uint64_t folded = 0;
    for (const std::uint64_t word : words) folded ^= word;
    return folded;
}

BenchmarkOutcome runCPUWorkloadProfile(std::stop_token stop, int workers, BenchmarkID id, std::string name,
                                       double targetSeconds) {
    (void)id;  // the calling benchmark; the result does not depend on it
    if (const std::string& why = detail::kernelUnavailable(); !why.empty()) {
        return BenchmarkOutcome::failed("The production mix could not run: " + why + ".");
    }
    // Every batch starts each worker's kernel afresh, so batches are independent: the timed ones
    // come from a pipeline whose threads go on with the next batch instead of waiting for the
    // slowest worker. It is made at the first timed batch, so its threads start inside the timing,
    // and declared before the call so it outlives the loop that reads it.
    std::optional<BatchPipeline> timed;
    return detail::runCPUWorkloadProfileWith(
        std::move(stop), workers, std::move(name), targetSeconds,
        [&](int count, int rounds) -> std::uint64_t {
            if (rounds != detail::timedRounds || count <= 0) return runCPUMixedBatch(count, rounds);
            if (!timed) {
                timed.emplace(
                    count, count,
                    [rounds](std::int64_t, std::int64_t worker, int) -> Expected<std::uint64_t, Failure> {
                        return detail::productionMixKernel(worker, rounds);
                    });
            }
            auto word = timed->next();
            // The kernel cannot fail; only a thrown resource error reaches here, and the loop turns
            // it into the failed outcome.
            if (!word) throw std::runtime_error(word.error().text());
            return *word;
        });
}

}  // namespace tallyforge::BenchmarkRunner
