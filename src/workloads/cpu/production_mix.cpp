#include "workloads/cpu/production_mix.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/text_rules.h"
#include "platform/check.h"
#include "platform/free_running_loop.h"
#include "platform/parallel_for.h"
#include "platform/worker_team.h"
#include "workloads/cpu/production_mix_check.h"
#include "workloads/cpu/production_mix_internal.h"
#include "workloads/cpu/sleef_functions.h"

namespace tallyforge::BenchmarkRunner {
namespace detail {
namespace {

constexpr int warmUpRounds = 3;
constexpr int timedRounds = productionMixTimedRounds;

#if defined(__x86_64__) || defined(__i386__)
// Set once, before any kernel runs, by kernelUnavailable().
const SleefTrig* sleef = nullptr;

// SLEEF's 3.5-ulp four-lane routines, dispatched at run time to the best SSE/AVX2 variant. On the
// Xeon we build on (bench/sincos-choice) a round takes about 130 us with them, 180-210 us with the
// 1-ulp ones and 245-300 us with eight libm calls; compiling the kernel for AVX2 made it slower.
struct KernelTrig {
    static Float4 sin(Float4 x) {
        return reinterpret_cast<Float4>(sleef->sinf4(reinterpret_cast<__m128>(x)));
    }
    static Float4 cos(Float4 x) {
        return reinterpret_cast<Float4>(sleef->cosf4(reinterpret_cast<__m128>(x)));
    }
};

// Why the kernel cannot run (SLEEF could not be opened), if it cannot; opens it the first time.
const std::optional<Failure>& kernelUnavailable() {
    static const std::optional<Failure> why = []() -> std::optional<Failure> {
        const auto opened = openSleef();
        if (!opened) return Failure(opened.error());
        sleef = *opened;
        return std::nullopt;
    }();
    return why;
}
#else
// SLEEF's vector entry points carry other names on ARM64; per-lane libm calls keep this portable.
using KernelTrig = LaneTrig;

const std::optional<Failure>& kernelUnavailable() {
    static const std::optional<Failure> none;
    return none;
}
#endif

BenchmarkOutcome couldNotRun(const Failure& why) {
    return BenchmarkOutcome::failed("The production mix could not run: " + why.text() + ".");
}

}  // namespace

std::uint64_t productionMixKernel(std::int64_t worker, std::int64_t rounds) {
    // runCPUWorkloadProfile reports a missing SLEEF as its outcome before any kernel runs.
    requireThat(!kernelUnavailable(), "productionMixKernel", "SLEEF must be available");
    return mixKernel<KernelTrig>(worker, rounds);
}

BenchmarkOutcome runCPUWorkloadProfileWith(const std::stop_token& stop, int workers, std::string name,
                                           const TimedSpan& span, const MixKernel& kernel, BenchmarkID id,
                                           const std::optional<WorkCheck>& check) {
    requireThat(workers >= 1, "runCPUWorkloadProfile", "workers must be at least 1");
    try {
        // The reference comes from the same kernel on one thread, before anything is timed.
        std::optional<MixReference> reference;
        if (check) {
            const CheckTimer timer(check->cost);
            reference = MixReference::compute(workers, timedRounds, kernel);
        }
        FirstMismatch mismatch;
        const auto checked = [&](std::int64_t unit, std::uint64_t word,
                                 int slot) -> Expected<std::uint64_t, Failure> {
            const CheckTimer timer(check->cost, slot);
            if (check->corrupts(unit)) word ^= 1ULL << (unit % 64);
            if (mismatch.differs(reference->check(unit % workers, word)))
                return unexpected(Failure("computation error"));
            return word;
        };
        const auto mismatchOutcome = [&] {
            return BenchmarkOutcome::failed(mismatchText(id, *mismatch.first(), check->loop));
        };
        const bool everyUnit = check && check->verifyEveryUnit;
        // One team for the whole run, brought up (and the caches warmed) by the warm-up batch, so
        // no thread starts inside the timing. The warm-up is deliberately deaf to the stop flag.
        WorkerTeam team(workers);
        const auto batchOf = [&](int rounds) {
            return [&kernel, workers, rounds](std::int64_t unit, int) -> Expected<std::uint64_t, Failure> {
                return kernel(unit % workers, rounds);
            };
        };
        if (auto warmUp = runFixedUnits(team, workers, {}, batchOf(warmUpRounds)); warmUp.failure) {
            return couldNotRun(*warmUp.failure);
        }
        // Every kernel execution starts afresh from its worker index, so the units of a batch are
        // independent: each member takes the next one and nobody waits for a batch to fill.
        const auto checkedUnit = [&](std::int64_t unit, int slot) -> Expected<std::uint64_t, Failure> {
            return checked(unit, kernel(unit % workers, timedRounds), slot);
        };
        const FreeRunningResult timed = everyUnit
                                            ? runFreeRunningLoop(team, stop, span, {}, checkedUnit)
                                            : runFreeRunningLoop(team, stop, span, {}, batchOf(timedRounds));
        if (mismatch.any()) return mismatchOutcome();
        if (timed.failure) return couldNotRun(*timed.failure);
        // Outside the span: one more batch, each worker's word against the reference.
        if (check && !everyUnit) {
            const FreeRunningResult after = runFixedUnits(team, workers, {}, checkedUnit);
            if (mismatch.any()) return mismatchOutcome();
            if (after.failure) return couldNotRun(*after.failure);
        }

        const double throughput = static_cast<double>(timed.items * timedRounds) / timed.elapsed;
        const double multiplier = workers == 1 ? 980.0 : 720.0;
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = throughput * multiplier;
        outcome.primary = {std::move(name), format(throughput, 2), "units/s"};
        outcome.secondary = MeasurementLine{"Threads", std::to_string(workers), ""};
        outcome.duration = timed.elapsed;
        outcome.detail =
            "Mixed production workload: text/binary transforms, image math, simulation, lightweight ML, and "
            "SIMD mixing. Checksum " +
            checksumText(timed.checksum) + ".";
        return outcome;
    } catch (const std::exception& error) {
        // Only a refused thread gets here; the store must never see it thrown.
        return couldNotRun(Failure(error.what()));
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

BenchmarkOutcome runCPUWorkloadProfile(const std::stop_token& stop, int workers, BenchmarkID id,
                                       std::string name, double targetSeconds, const WorkCheck& check) {
    if (const std::optional<Failure>& why = detail::kernelUnavailable()) return detail::couldNotRun(*why);
    TimedSpan span;
    span.targetSeconds = targetSeconds;
    return detail::runCPUWorkloadProfileWith(stop, workers, std::move(name), span,
                                             detail::productionMixKernel, id,
                                             check.skipForBench ? std::nullopt : std::optional(check));
}

}  // namespace tallyforge::BenchmarkRunner
