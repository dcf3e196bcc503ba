// Driver of bench/timeline-overhead and bench/timeline-stress.
//   timeline-overhead overhead [seconds] [rounds] [benchmark id] [--power-root DIR] [--bare-sampler]
//                              [--scratch DIR] [--period MS]
// CPU Multi-Core, CPU Single-Core and SSD Random, each run as the store runs a pass (under a
// conditions recorder's observations, the counters board written either way), with the
// timeline's sampler and its power readings (of the machine, or of the sources below DIR) on
// and off in turn: on first in odd rounds, off first in even ones, so the
// drift of a shared host falls on both alike. Prints each round's scores and the median of the
// rounds' on/off ratios per benchmark (goal >= 0.995).
//   timeline-overhead percentiles [seconds] [rounds] [benchmark id]
// SSD Random, CPU Tile Render and RAW CPU Decode, each run as the store runs a pass with its
// timeline, their units timed into the pass's histograms and not, in turn as above. Prints the
// median of the rounds' on/off ratios per benchmark (goal >= 0.995).
//   timeline-overhead sampler [seconds] [rounds]
// A pass whose one member sleeps through its span, with the timeline on: the process's CPU time
// is then the sampler's own, printed per sample and as a share of one processor (--bare-sampler
// for the rate alone).
//   timeline-overhead stress [seconds] [at]
// CPU Multi-Core with its timeline, `stress-ng --cpu 8` started `at` seconds into its timed span
// (the span's start as its counters board tells it), then the timeline as a table, where the
// rate fell, and the notes the result gets.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_median.h"
#include "model/benchmark_id.h"
#include "platform/clock.h"
#include "platform/solo_span.h"
#include "platform/unit_timings.h"
#include "run/condition_notes.h"
#include "run/held_pace.h"
#include "run/production_workloads.h"
#include "run/run_conditions.h"
#include "run/temperature_reader.h"
#include "run/timeline_sampler.h"
#include "run/workload_table.h"
#include "workloads/storage/ssd_random.h"

extern char** environ;

namespace {

using namespace tallyforge;

struct Pass {
    BenchmarkOutcome outcome;
    std::optional<Timeline> timeline;
    std::vector<std::string> notes;
};

// One pass of `id` under a recorder's observations; `timeline` off takes the sampler and the
// power readings away before the pass starts, so the two sides differ in those alone. `during` runs on a
// thread of its own beside the pass, with the pass's board.
// Where the power sources are read from ("/" unless the bench was given a tree).
std::string powerRoot;

// `timings` off hides the pass's unit timings from the workload, so it records no percentiles.
// "--bare-sampler": the timeline's side samples the rate alone (its probes rooted nowhere, no
// temperature or power source), which tells the sampler thread's own cost from its sources' reads.
bool bareSampler = false;
// "--scratch DIR": SSD Random's file in DIR (a tmpfs leaves the device's own noise out, and with
// it everything but the processor's share of the pass, which is where a sampler could cost).
std::optional<std::filesystem::path> scratch;
// "--period MS": the timeline's side samples every MS ms instead of every 250 ms. Each sample's
// cost is then paid 250 / MS times as often, which lifts a cost below the rounds' noise above it.
std::optional<int> periodMilliseconds;

Pass runPass(BenchmarkID id, const Workload& workload, bool timeline,
             const std::function<void(const CountersBoard&, const std::stop_token&)>& during = {},
             bool timings = true) {
    RunConditionsRecorder recorder(ConditionsProbe(bareSampler && timeline ? "/nonexistent" : "/"), "/tmp");
    // The timeline's side reads the power sources too (those of a tree of the bench's own where
    // the machine has none); the other side reads neither.
    if (timeline && !powerRoot.empty()) recorder.readPowerFrom(powerRoot);
    if (!timeline || bareSampler) recorder.readPowerFrom("/nonexistent");
    if (periodMilliseconds) {
        recorder.setTimelineTiming(
            [] { return realTimelineTiming(std::chrono::milliseconds(*periodMilliseconds)); });
    }
    recorder.runStarted();
    recorder.benchmarkStarted(id);
    PassObservations* observations =
        recorder.beginPass(bareSampler && timeline ? TemperatureReader{} : systemTemperatureReader());
    if (!timeline) {
        observations->counters->setSpanListener({});
        observations->timeline.reset();
    }
    std::jthread beside;
    if (during)
        beside = std::jthread(
            [&, board = observations->counters](const std::stop_token& stop) { during(*board, stop); });
    Pass pass;
    {
        const PassObservationScope scope(observations);
        const UnitTimingsScope hidden(timings ? currentUnitTimings() : nullptr);
        pass.outcome = workload({});
        if (observations->timeline) observations->timeline->finish();
    }
    if (beside.joinable()) {
        beside.request_stop();
        beside.join();
    }
    recorder.passFinished(pass.outcome);
    recorder.benchmarkFinished(id);
    recorder.runFinished(false);
    if (const ResultRecord* record = recorder.result(id)) {
        pass.timeline = record->timeline;
        pass.notes = conditionNotes(id, *record, recorder.run());
    }
    return pass;
}

// What is compared: the timeline's sampler (on/off), or the units' timings with the sampler on.
enum class Compared { timeline, percentiles };

int overheadOf(const std::vector<std::pair<BenchmarkID, Workload>>& benchmarks, double seconds, int rounds,
               Compared compared = Compared::timeline);

int overhead(double seconds, int rounds, const std::string& only) {
    const WorkloadTable table = productionWorkloads(ProductionOptions{.targetSeconds = seconds});
    BenchmarkRunner::SSDRandomOptions ssd;
    ssd.targetSeconds = seconds;
    ssd.fileSize = 256LL << 20;
    ssd.temporaryDirectory = scratch;
    const std::vector<std::pair<BenchmarkID, Workload>> benchmarks{
        {BenchmarkID::cpuFloating, table[BenchmarkID::cpuFloating]},
        {BenchmarkID::cpuInteger, table[BenchmarkID::cpuInteger]},
        {BenchmarkID::ssdRandom,
         [ssd](std::stop_token stop) { return BenchmarkRunner::runSSDRandom(stop, ssd); }},
    };
    std::vector<std::pair<BenchmarkID, Workload>> chosen;
    for (const auto& benchmark : benchmarks)
        if (only.empty() || rawValue(benchmark.first) == only) chosen.push_back(benchmark);
    if (chosen.empty()) {
        std::fprintf(stderr, "timeline-overhead: no benchmark %s here\n", only.c_str());
        return 2;
    }
    return overheadOf(chosen, seconds, rounds);
}

int overheadOf(const std::vector<std::pair<BenchmarkID, Workload>>& benchmarks, double seconds, int rounds,
               Compared compared) {
    std::printf("timeline-overhead: %s on/off, %.1f s per pass, %d rounds\n",
                compared == Compared::timeline ? "timeline" : "percentiles", seconds, rounds);
    const bool timings = compared == Compared::percentiles;
    const auto once = [&](BenchmarkID id, const Workload& workload, bool on) {
        return timings ? runPass(id, workload, true, {}, on) : runPass(id, workload, on);
    };
    // A pass never runs in a process of one thread: the app and the runner run it on a thread of
    // its own beside their event loop and temperature poll. Without another thread here the
    // kernel would take single-threaded paths (an unshared file table lets every read and write
    // skip the file's reference count) on the off side only, which the on side's sampler thread
    // alone switches off: a cost no real pass pays.
    std::jthread neighbour([](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any asleep;
        std::unique_lock lock(mutex);
        asleep.wait(lock, stop, [] { return false; });
    });
    // One pass of each first, not counted: the first pass of a process alone pays for cold caches,
    // a fresh test file and the disk's own warm-up, which would fall on round 1's first side.
    for (const auto& [id, workload] : benchmarks) once(id, workload, false);
    std::vector<std::vector<double>> ratios(benchmarks.size());
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t b = 0; b < benchmarks.size(); ++b) {
            const auto& [id, workload] = benchmarks[b];
            Pass on;
            Pass off;
            if (round % 2) {
                on = once(id, workload, true);
                off = once(id, workload, false);
            } else {
                off = once(id, workload, false);
                on = once(id, workload, true);
            }
            if (on.outcome.status != OutcomeStatus::ok || off.outcome.status != OutcomeStatus::ok) {
                std::fprintf(
                    stderr, "timeline-overhead: %s failed: %s\n", std::string(title(id)).c_str(),
                    (on.outcome.status != OutcomeStatus::ok ? on.outcome : off.outcome).detail.c_str());
                return 1;
            }
            const double ratio = on.outcome.score / off.outcome.score;
            ratios[b].push_back(ratio);
            std::printf("round %d  %-16s on %10.2f  off %10.2f  ratio %.4f  (%zu samples)\n", round,
                        std::string(title(id)).c_str(), on.outcome.score, off.outcome.score, ratio,
                        on.timeline ? on.timeline->samples.size() : 0);
            std::fflush(stdout);
        }
    }
    for (std::size_t b = 0; b < benchmarks.size(); ++b) {
        const double m = median(ratios[b]);
        std::printf("%-16s median on/off %.4fx  (goal >= 0.995x: %s)\n",
                    std::string(title(benchmarks[b].first)).c_str(), m, m >= 0.995 ? "met" : "NOT met");
    }
    return 0;
}

int percentiles(double seconds, int rounds, const std::string& only) {
    const WorkloadTable table = productionWorkloads(ProductionOptions{.targetSeconds = seconds});
    BenchmarkRunner::SSDRandomOptions ssd;
    ssd.targetSeconds = seconds;
    ssd.fileSize = 256LL << 20;
    const std::vector<std::pair<BenchmarkID, Workload>> benchmarks{
        {BenchmarkID::ssdRandom,
         [ssd](std::stop_token stop) { return BenchmarkRunner::runSSDRandom(stop, ssd); }},
        {BenchmarkID::cineTile, table[BenchmarkID::cineTile]},
        {BenchmarkID::rawCPUDecode, table[BenchmarkID::rawCPUDecode]},
    };
    std::vector<std::pair<BenchmarkID, Workload>> chosen;
    for (const auto& benchmark : benchmarks)
        if (only.empty() || rawValue(benchmark.first) == only) chosen.push_back(benchmark);
    if (chosen.empty()) {
        std::fprintf(stderr, "timeline-overhead: no benchmark %s here\n", only.c_str());
        return 2;
    }
    return overheadOf(chosen, seconds, rounds, Compared::percentiles);
}

double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int samplerCost(double seconds, int rounds) {
    std::printf("timeline-overhead: the sampler's own CPU time, %.1f s spans, %d rounds%s\n", seconds, rounds,
                bareSampler ? ", rate alone" : "");
    const Workload asleep = [seconds](const std::stop_token&) {
        SoloSpan span;
        span.began(monotonicSeconds());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        span.ended(monotonicSeconds());
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = 1;
        outcome.duration = seconds;
        return outcome;
    };
    std::vector<double> perSample;
    for (int round = 1; round <= rounds; ++round) {
        const double before = processCPUSeconds();
        const Pass pass = runPass(BenchmarkID::ssdRandom, asleep, true);
        const double used = processCPUSeconds() - before;
        const std::size_t samples = pass.timeline ? pass.timeline->samples.size() : 0;
        if (samples == 0) {
            std::fprintf(stderr, "timeline-overhead: the pass kept no timeline\n");
            return 1;
        }
        perSample.push_back(used / static_cast<double>(samples) * 1e6);
        std::printf(
            "round %d  %zu samples  %.0f us of CPU in all (the pass's set-up included), %.1f us per sample\n",
            round, samples, used * 1e6, perSample.back());
    }
    const double typical = median(perSample);
    std::printf("median %.1f us per sample: %.3f %% of one processor at 4 samples per second\n", typical,
                typical * 4 / 1e6 * 100);
    return 0;
}

std::string cell(const std::optional<double>& value, int decimals) {
    if (!value) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

int stress(double seconds, double at) {
    const WorkloadTable table = productionWorkloads(ProductionOptions{.targetSeconds = seconds});
    pid_t child = -1;
    // Starts the stressors `at` seconds after the timed span began, from a fixed argument list.
    const auto starter = [&](const CountersBoard& board, const std::stop_token& stop) {
        while (!stop.stop_requested() && std::isnan(board.totals().spanStart))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double start = board.totals().spanStart;
        while (!stop.stop_requested() && monotonicSeconds() < start + at)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop.stop_requested()) return;
        const std::string timeout = std::to_string(static_cast<int>(std::ceil(seconds - at)) + 2) + "s";
        std::vector<std::string> words{"stress-ng", "--cpu", "8", "--timeout", timeout, "--quiet"};
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&child, "stress-ng", nullptr, nullptr, argv.data(), environ) != 0) child = -1;
        std::printf("stress-ng --cpu 8 started %.2f s into the span\n", monotonicSeconds() - start);
    };
    Pass pass = runPass(BenchmarkID::cpuFloating, table[BenchmarkID::cpuFloating], true, starter);
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
    } else {
        std::fprintf(stderr, "timeline-stress: stress-ng did not start\n");
    }
    if (pass.outcome.status != OutcomeStatus::ok || !pass.timeline) {
        std::fprintf(stderr, "timeline-stress: no timeline: %s\n", pass.outcome.detail.c_str());
        return 1;
    }
    const Timeline& timeline = *pass.timeline;
    std::printf("CPU Multi-Core: %s %s, %zu samples\n", pass.outcome.primary.value.c_str(),
                pass.outcome.primary.unit.c_str(), timeline.samples.size());
    std::printf("%7s %12s %10s %8s %8s %8s\n", "s", timeline.unit.c_str(), "clock MHz", "CPU C", "busy %",
                "steal %");
    for (const auto& s : timeline.samples) {
        std::printf("%7.2f %12s %10s %8s %8s %8s\n", s.seconds, cell(s.rate, 1).c_str(),
                    cell(s.clockMeanMHz, 0).c_str(), cell(s.cpuCelsius, 1).c_str(),
                    cell(s.busyPercent, 1).c_str(), cell(s.stealPercent, 1).c_str());
    }
    const auto pace = heldPace("CPU Multi-Core", timeline);
    if (pace) {
        std::printf("held pace %.3f; the rate fell at %s s (stress at %.2f s: %s)\n", pace->ratio,
                    cell(pace->fallSeconds, 2).c_str(), at,
                    pace->fallSeconds && std::abs(*pace->fallSeconds - at) <= 0.5 ? "within 0.5 s"
                                                                                  : "NOT within 0.5 s");
    }
    for (const auto& note : pass.notes) std::printf("note: %s\n", note.c_str());
    return 0;
}

struct SecondsRounds {
    double seconds;
    int rounds;
};

// The "[seconds] [rounds]" pair after a mode's name, or nothing (with its usage printed) when
// either is out of range.
std::optional<SecondsRounds> secondsAndRounds(int argc, char** argv, const std::string& mode) {
    const SecondsRounds pair{argc > 2 ? std::atof(argv[2]) : 15.0, argc > 3 ? std::atoi(argv[3]) : 4};
    if (!(pair.seconds > 0) || pair.rounds < 1) {
        std::fprintf(stderr, "usage: timeline-overhead %s [seconds > 0] [rounds >= 1]\n", mode.c_str());
        return std::nullopt;
    }
    return pair;
}

}  // namespace

int main(int argc, char** argv) {
    // "--power-root DIR" anywhere: the power sources of that tree instead of this machine's.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--power-root" && i + 1 < argc) {
            powerRoot = argv[++i];
        } else if (std::string(argv[i]) == "--bare-sampler") {
            bareSampler = true;
        } else if (std::string(argv[i]) == "--scratch" && i + 1 < argc) {
            scratch = argv[++i];
        } else if (std::string(argv[i]) == "--period" && i + 1 < argc) {
            periodMilliseconds = std::atoi(argv[++i]);
            if (*periodMilliseconds < 1) {
                std::fprintf(stderr, "timeline-overhead: --period takes whole milliseconds, at least 1\n");
                return 2;
            }
        } else {
            arguments.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    const std::string mode = argc > 1 ? argv[1] : "overhead";
    if (mode == "overhead") {
        const auto pair = secondsAndRounds(argc, argv, mode);
        return pair ? overhead(pair->seconds, pair->rounds, argc > 4 ? argv[4] : "") : 2;
    }
    if (mode == "percentiles") {
        const auto pair = secondsAndRounds(argc, argv, mode);
        return pair ? percentiles(pair->seconds, pair->rounds, argc > 4 ? argv[4] : "") : 2;
    }
    if (mode == "sampler") {
        const auto pair = secondsAndRounds(argc, argv, mode);
        return pair ? samplerCost(pair->seconds, pair->rounds) : 2;
    }
    if (mode == "stress") {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 15.0;
        const double at = argc > 3 ? std::atof(argv[3]) : 7.0;
        if (!(seconds > 0) || !(at > 0) || at >= seconds) {
            std::fprintf(stderr, "usage: timeline-overhead stress [seconds > 0] [at, below seconds]\n");
            return 2;
        }
        return stress(seconds, at);
    }
    std::fprintf(stderr, "usage: timeline-overhead overhead|percentiles|sampler|stress ...\n");
    return 2;
}
