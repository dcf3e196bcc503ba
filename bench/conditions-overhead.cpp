// Driver of bench/conditions-overhead: "CPU Multi-Core" for about `seconds` per round, with the
// run conditions recorded around it (start and end samples, the frequency sampler thread) and
// without, alternating the order every round (ABBA) so a drifting machine favours neither.
//   conditions-overhead [seconds] [rounds]
// Prints one line per measurement and key=value lines for the script.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/processors.h"
#include "platform/temp_directory.h"
#include "run/run_conditions.h"
#include "workloads/cpu/production_mix.h"

namespace {

using namespace tallyforge;
namespace fs = std::filesystem;

double multiCore(double seconds) {
    const BenchmarkOutcome outcome = BenchmarkRunner::runCPUWorkloadProfile(
        {}, activeProcessorCount(), BenchmarkID::cpuFloating, "Multi-Core", seconds);
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "conditions-overhead: %s\n", outcome.detail.c_str());
        std::exit(1);
    }
    return outcome.score;
}

// A filesystem root whose sysfs is a stand-in with one scaling_cur_freq per CPU and whose procfs
// is this machine's, for machines (virtual ones) without cpufreq, so the sampler thread really
// runs and reads as many files as a real machine has.
fs::path standInRoot(int cpus) {
    fs::path root = fs::temp_directory_path() / ("tallyforge-overhead-sys-" + std::to_string(::getpid()));
    fs::create_directories(root);
    fs::create_directory_symlink("/proc", root / "proc");
    for (int cpu = 0; cpu < cpus; ++cpu) {
        const fs::path dir = root / ("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq");
        fs::create_directories(dir);
        std::ofstream(dir / "scaling_cur_freq") << 2400000 + cpu * 1000 << "\n";
    }
    return root;
}

double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    if (seconds <= 0 || rounds < 1) {
        std::fprintf(stderr, "usage: conditions-overhead [seconds > 0] [rounds >= 1]\n");
        return 2;
    }
    std::string root = "/";
    fs::path standIn;
    if (ConditionsProbe().frequencyFiles().empty()) {
        standIn = standInRoot(activeProcessorCount());
        root = standIn.string();
        std::printf("note: no cpufreq here; the sampler reads a stand-in tree of %d files\n",
                    activeProcessorCount());
    }
    RunConditionsRecorder recorder(ConditionsProbe(root), userTemporaryDirectory());
    recorder.runStarted();

    // What sampling costs in CPU time, measured alone: a busy machine blurs the rounds below,
    // but not this. One benchmark pays the two edge samples once and one frequency sample per
    // second, out of `seconds` x workers CPU-seconds the workload could use.
    const auto files = ConditionsProbe(root).frequencyFiles();
    constexpr int kSamples = 2000;
    double t0 = processCPUSeconds();
    for (int i = 0; i < kSamples; ++i) (void)readFrequencyRange(files);
    const double perFrequencySample = (processCPUSeconds() - t0) / kSamples;
    constexpr int kEdges = 200;
    t0 = processCPUSeconds();
    for (int i = 0; i < kEdges; ++i) {
        recorder.benchmarkStarted(BenchmarkID::cpuFloating);
        recorder.benchmarkFinished(BenchmarkID::cpuFloating);
    }
    const double perBenchmarkEdges = (processCPUSeconds() - t0) / kEdges;
    const double capacity = seconds * activeProcessorCount();
    const double bound = 1.0 - (perBenchmarkEdges + seconds * perFrequencySample) / capacity;
    std::printf("cost: %.1f us per frequency sample, %.1f us for a benchmark's start and end samples\n",
                perFrequencySample * 1e6, perBenchmarkEdges * 1e6);

    double with = 0;
    double without = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool sampled = (round % 2 == 1) == (step == 0);
            double score = 0;
            if (sampled) {
                recorder.benchmarkStarted(BenchmarkID::cpuFloating);
                recorder.beginPass();
                score = multiCore(seconds);
                recorder.passFinished({OutcomeStatus::ok, score, {}, std::nullopt, seconds, {}});
                recorder.benchmarkFinished(BenchmarkID::cpuFloating);
                with += score;
            } else {
                score = multiCore(seconds);
                without += score;
            }
            std::printf("round %d %-8s %.1f pts\n", round, sampled ? "sampled" : "plain", score);
            std::fflush(stdout);
        }
    }
    recorder.runFinished(false);
    const auto* record = recorder.result(BenchmarkID::cpuFloating);
    if (record && record->conditions.frequency) {
        std::printf("frequency seen: %.0f-%.0f MHz\n", record->conditions.frequency->lowMHz,
                    record->conditions.frequency->highMHz);
    }
    if (!standIn.empty()) removeTree(standIn);
    std::printf("with=%.1f\nwithout=%.1f\nratio=%.4f\nbound=%.6f\n", with / rounds, without / rounds,
                with / without, bound);
    return 0;
}
