#pragma once

// The conditions of a run and of each of its results, recorded beside the outcomes so a reader
// can tell whether a difference between two runs is real. Plain data; the recorder below fills
// it on the store's thread at the edges of the run, of each benchmark and of each pass.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/run_registration.h"
#include "probes/conditions_probe.h"
#include "probes/cpu_clock.h"
#include "probes/power_accumulator.h"
#include "probes/power_meter.h"
#include "probes/power_meters.h"
#include "probes/power_per_watt.h"
#include "run/pass_observations.h"
#include "run/result_percentiles.h"
#include "run/temperature_reader.h"
#include "run/timeline.h"
#include "run/timeline_sampler.h"

namespace tallyforge {

class FrequencySampler;
class PassPower;

// What can change while a benchmark runs, taken at its start and at its end.
struct ConditionsSample {
    CPUSettings cpu;
    PowerSource power;
    friend bool operator==(const ConditionsSample&, const ConditionsSample&) = default;
};

struct ResultConditions {
    ConditionsSample start;
    ConditionsSample end;
    std::optional<FrequencyRange> frequency;          // lowest and highest seen during the benchmark
    std::optional<std::uint64_t> coreThrottleEvents;  // during the benchmark
    std::optional<std::uint64_t> packageThrottleEvents;
    std::optional<double> stealPercent;      // of the machine's CPU time during the benchmark
    std::optional<double> otherLoadPercent;  // CPU time of other processes, of the machine's
    // Storage tests: the most of the test file found in the page cache after a pass's writes.
    std::optional<double> testFileCachedPercent;
    // Other Tallyforge runs (the app's or the runner's) that went on during the benchmark, each
    // as it named itself: "the runner, process 1234".
    std::vector<std::string> otherRuns;
    friend bool operator==(const ResultConditions&, const ResultConditions&) = default;
};

// One pass of a benchmark (every pass also in Accuracy Mode), in pass order.
struct PassRecord {
    OutcomeStatus status = OutcomeStatus::failed;
    double score = 0;
    std::string primaryValue;
    std::string primaryUnit;
    std::optional<double> testFileCachedPercent;
    // Every power source's figures over the pass, in the order the machine's sources were found;
    // empty on a machine without sources.
    std::vector<PassEnergy> energy;
    friend bool operator==(const PassRecord&, const PassRecord&) = default;
};

struct ResultRecord {
    ResultConditions conditions;
    std::vector<PassRecord> passes;
    // The latest ok pass's readings over time; absent where no pass ran a timed loop.
    std::optional<Timeline> timeline;
    // The latest ok pass's percentiles of its short units of work; empty where it has none.
    std::vector<PercentileSeries> percentiles;
    // The score over the mean power of the latest ok pass; absent without a usable source.
    std::optional<ScorePerWatt> perWatt;
    // Whether the machine's power could be read during the benchmark.
    PowerState power = PowerState::absent;
    friend bool operator==(const ResultRecord&, const ResultRecord&) = default;
};

struct RunConditions {
    MachineFacts machine;  // at the start of the run
    ConditionsSample start;
    std::optional<ConditionsSample> end;  // absent until the run ends without a stop
    StorageFacts storage;                 // of the directory the storage tests work in
    friend bool operator==(const RunConditions&, const RunConditions&) = default;
};

// Samples conditions for the store. The machine's power sources are found once, below the
// probe's root, and read during every pass (run/pass_power.h). Every call comes from the store's thread
// except the pass's observations, which the pass's own thread fills between beginPass() and passFinished().
// Sampling reads a few small procfs/sysfs files between benchmarks, never inside a pass; the
// frequency is read by a low-priority thread at most once per period while a benchmark runs.
class RunConditionsRecorder {
public:
    RunConditionsRecorder(ConditionsProbe probe, std::filesystem::path scratchDirectory,
                          std::chrono::milliseconds frequencyPeriod = std::chrono::seconds(1));
    ~RunConditionsRecorder();
    RunConditionsRecorder(const RunConditionsRecorder&) = delete;
    RunConditionsRecorder& operator=(const RunConditionsRecorder&) = delete;
    RunConditionsRecorder(RunConditionsRecorder&&) = delete;
    RunConditionsRecorder& operator=(RunConditionsRecorder&&) = delete;

    // Registers every run from now on in `directory` (the shared runtime folder) as `who`, so
    // runs of other Tallyforge processes that overlap a benchmark are found; without this call,
    // or when the folder refuses the registration, none are looked for.
    void registerRunsIn(std::filesystem::path directory, std::string who);

    void runStarted();
    void benchmarkStarted(BenchmarkID id);
    // Clears and returns the slot the next pass's thread writes into; it stays valid for the
    // recorder's life. The pass's timeline reads its temperatures from `temperatures` (none:
    // no temperature channels).
    PassObservations* beginPass(TemperatureReader temperatures = {});
    // How the pass timelines keep time (tests hand in a fake clock); the real clock by default.
    void setTimelineTiming(std::function<TimelineTiming()> timing) { timelineTiming_ = std::move(timing); }
    // Reads the power sources below `root` from the next pass on, instead of those below the
    // probe's root (a bench pointing at a tree of its own); never while a pass runs.
    void readPowerFrom(std::string_view root);
    // After the pass's thread has been joined.
    void passFinished(const BenchmarkOutcome& outcome);
    // The benchmark's outcome arrived (not after a stop): its record replaces any earlier one.
    void benchmarkFinished(BenchmarkID id);
    // In every case; a stopped run records no end and drops the benchmark in flight.
    void runFinished(bool stopped);

    const RunConditions& run() const { return run_; }
    // The latest record of every benchmark that finished, as the rows keep their outcomes.
    const std::map<BenchmarkID, ResultRecord>& results() const { return results_; }
    const ResultRecord* result(BenchmarkID id) const;

private:
    ConditionsSample sample() const;

    ConditionsProbe probe_;
    std::filesystem::path scratchDirectory_;
    std::chrono::milliseconds frequencyPeriod_;
    std::vector<std::filesystem::path> frequencyFiles_;

    RunConditions run_;
    std::map<BenchmarkID, ResultRecord> results_;

    // The benchmark in flight.
    struct Current {
        BenchmarkID id = BenchmarkID::cpuInteger;
        ResultRecord record;
        std::optional<MachineCPUTimes> machineTimes;
        std::optional<std::uint64_t> processTicks;
        ThrottleCounts throttles;
    };
    std::optional<Current> current_;
    std::unique_ptr<FrequencySampler> frequency_;
    PassObservations pass_;
    std::function<TimelineTiming()> timelineTiming_;
    std::shared_ptr<const PowerMeters> powerMeters_;
    std::shared_ptr<PassPower> passPower_;  // the pass in flight's, shared with its timeline

    std::filesystem::path registry_;
    std::string who_;
    std::optional<RunRegistration> registration_;  // while a run goes on
};

// The recorder the app and the runner use: this machine's probe, the storage tests' scratch
// directory, and every run registered in the shared runtime folder as `program` ("the app",
// "the runner") with this process's number, so overlapping runs of the two are noted.
std::unique_ptr<RunConditionsRecorder> machineConditionsRecorder(std::string_view program);

// The share of `later` - `earlier` that went to steal and to other processes than this one
// (`processTicks` moved by `ownTicks`), in percent of the machine; absent when the counters
// did not move or went backwards.
struct Contention {
    double stealPercent = 0;
    double otherLoadPercent = 0;
};
std::optional<Contention> contentionBetween(const MachineCPUTimes& earlier, const MachineCPUTimes& later,
                                            std::uint64_t ownTicks);

}  // namespace tallyforge
