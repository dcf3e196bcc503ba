/*
 * Records the state of the machine around each benchmark and keeps one ResultRecord per benchmark.
 * The calls nest: runStarted, then for each benchmark benchmarkStarted, a beginPass and
 * passFinished pair per pass, and benchmarkFinished, with runFinished last. current_ gathers the
 * record of the running benchmark and pass_ the observations of the running pass;
 * benchmarkFinished moves the record into results_, where result() finds it. The start and end
 * readings of the counters are turned into shares and event counts by contentionBetween and
 * counterDelta.
 */
#include "run/run_conditions.h"

#include <algorithm>

#include "platform/runtime_directory.h"
#include "platform/temp_directory.h"
#include "probes/frequency_sampler.h"
#include "run/pass_power.h"
#include "run/timeline_units.h"
#include "run/unit_percentiles.h"

namespace tallyforge {
namespace {

// A counter that went backwards, say from 10 to 2, gives no value; the unsigned subtraction would
// otherwise wrap round to a huge count. 7 to 10 gives 3.
std::optional<std::uint64_t> counterDelta(const std::optional<std::uint64_t>& before,
                                          const std::optional<std::uint64_t>& after) {
    if (!before || !after || *after < *before) return std::nullopt;
    return *after - *before;
}

// One temperature reading per sample for both channels: the CPU channel reads, the GPU channel
// that the recorder asks right after takes the same reading (both on the sampler's thread).
struct SharedTemperature {
    TemperatureReader reader;
    std::optional<double> gpu;
    // True from the CPU channel's reading until the GPU channel has taken its half.
    bool fresh = false;
};

// Wires the channels of a pass's timeline. The closures hold shared pointers or copies, the probe
// included, so none of them depends on this call's arguments staying alive.
TimelineSources timelineSources(BenchmarkID id, const std::shared_ptr<CountersBoard>& board,
                                const ConditionsProbe& probe, TemperatureReader temperatures) {
    TimelineSources sources;
    // A benchmark without a timeline unit gets no running total; the other channels are set up all
    // the same.
    if (const auto unit = timelineUnit(id)) {
        sources.unit = unit->unit;
        sources.unitsPerCount = unit->unitsPerCount;
        sources.runningTotal = [board]() -> std::optional<double> {
            const CountersTotals totals = board->totals();
            // An incomplete total would draw a drop in speed that did not happen, so that sample
            // has no value instead.
            if (totals.incomplete) return std::nullopt;
            return static_cast<double>(totals.items);
        };
    }
    auto clock = std::make_shared<const CPUClock>(probe.sysRoot(), affinityProcessors());
    sources.clock = [clock] { return clock->read(); };
    if (temperatures) {
        auto shared =
            std::make_shared<SharedTemperature>(SharedTemperature{std::move(temperatures), {}, false});
        sources.cpuCelsius = [shared] {
            const TemperatureReading reading = shared->reader();
            shared->gpu = reading.gpuCelsius;
            shared->fresh = true;
            return reading.cpuCelsius;
        };
        // Relies on the CPU channel being asked first in each sample. A reading is handed over
        // once; after that the reader is asked directly, so an old temperature is not repeated.
        sources.gpuCelsius = [shared] {
            if (!shared->fresh) return shared->reader().gpuCelsius;  // the CPU channel has ended
            shared->fresh = false;
            return shared->gpu;
        };
    }
    // Needs both readings, as the process's own ticks are only of use against the machine's total.
    sources.cpuTimes = [probe]() -> std::optional<CPUTimesReading> {
        const auto machine = probe.machineCPUTimes();
        const auto own = probe.processCPUTicks();
        if (!machine || !own) return std::nullopt;
        return CPUTimesReading{*machine, *own};
    };
    return sources;
}

// Sums up the sources of one pass: one that was read makes the pass present at once, otherwise one
// lacking permission outweighs those unavailable. Unavailable plus needsPermission gives
// needsPermission, and no sources at all gives absent.
PowerState passPowerState(const std::vector<PassEnergy>& pass) {
    PowerState state = PowerState::absent;
    for (const PassEnergy& source : pass) {
        switch (source.status) {
            case PassEnergyStatus::needsPermission:
                state = PowerState::needsPermission;
                break;
            case PassEnergyStatus::unavailable:
                break;
            case PassEnergyStatus::measured:
            case PassEnergyStatus::partial:
            case PassEnergyStatus::counterReset:
            case PassEnergyStatus::tooFewReadings:
                return PowerState::present;  // read at least once
        }
    }
    return state;
}

// A benchmark's power state over its passes (present where any pass read a source), and its
// figure per watt from its latest ok pass.
void addPassPower(ResultRecord& record, const BenchmarkOutcome& outcome,
                  const std::vector<PassEnergy>& pass) {
    const PowerState state = passPowerState(pass);
    // The state only moves up over the passes, from absent to needsPermission to present, so a
    // later pass without readings does not take back what an earlier one showed.
    if (state == PowerState::present ||
        (state == PowerState::needsPermission && record.power == PowerState::absent)) {
        record.power = state;
    }
    if (outcome.status == OutcomeStatus::ok) record.perWatt = scorePerWatt(outcome.score, pass);
}

}  // namespace

// Shares of the machine's time between two readings. With total up by 1000, busy by 600, steal by
// 20 and 450 own ticks, others used 150: 15% other load and 2% steal. No value if the total did
// not advance, which would divide by zero, or if busy or steal went backwards.
std::optional<Contention> contentionBetween(const MachineCPUTimes& earlier, const MachineCPUTimes& later,
                                            std::uint64_t ownTicks) {
    if (later.total <= earlier.total || later.busy < earlier.busy || later.steal < earlier.steal) {
        return std::nullopt;
    }
    const auto total = static_cast<double>(later.total - earlier.total);
    const std::uint64_t busy = later.busy - earlier.busy;
    // Both counters tick at the same rate but are read a moment apart: never below zero.
    const std::uint64_t others = busy > ownTicks ? busy - ownTicks : 0;
    return Contention{static_cast<double>(later.steal - earlier.steal) / total * 100.0,
                      std::min(static_cast<double>(others) / total * 100.0, 100.0)};
}

// The later initialisers use the member probe_, because the parameter has been moved from by then;
// probe_ must stay declared before them. The meters are searched for one level above sysRoot, so
// from / when that is /sys.
RunConditionsRecorder::RunConditionsRecorder(ConditionsProbe probe, std::filesystem::path scratchDirectory,
                                             std::chrono::milliseconds frequencyPeriod)
    : probe_(std::move(probe)),
      scratchDirectory_(std::move(scratchDirectory)),
      frequencyPeriod_(frequencyPeriod),
      frequencyFiles_(probe_.frequencyFiles()),
      powerMeters_(
          std::make_shared<const PowerMeters>(findPowerMeters(probe_.sysRoot().parent_path().string()))) {}

RunConditionsRecorder::~RunConditionsRecorder() = default;

ConditionsSample RunConditionsRecorder::sample() const {
    return {probe_.cpuSettings(), probe_.powerSource()};
}

// Takes effect at the next runStarted. With an empty directory the run is not registered and looks
// for no others.
void RunConditionsRecorder::registerRunsIn(std::filesystem::path directory, std::string who) {
    registry_ = std::move(directory);
    who_ = std::move(who);
}

void RunConditionsRecorder::runStarted() {
    frequency_.reset();
    current_.reset();
    // The old registration goes before a new one is entered. If entering fails the run carries on,
    // only without a list of other runs.
    registration_.reset();
    if (!registry_.empty()) {
        if (auto entered = RunRegistration::enter(registry_, who_)) registration_ = std::move(*entered);
    }
    run_ = RunConditions{probe_.machine(), sample(), std::nullopt, probe_.storage(scratchDirectory_)};
}

// Takes the settings first and the counters after them, so reading the settings is not charged to
// the benchmark. The frequency sampler starts last, once current_ is in place.
void RunConditionsRecorder::benchmarkStarted(BenchmarkID id) {
    frequency_.reset();
    Current current;
    current.id = id;
    current.record.conditions.start = sample();
    current.throttles = probe_.throttleCounts();
    current.processTicks = probe_.processCPUTicks();
    current.machineTimes = probe_.machineCPUTimes();
    if (registration_) {
        registration_->arrivals();  // those that came and went before this benchmark
        current.record.conditions.otherRuns = registration_->running();
    }
    current_ = std::move(current);
    frequency_ = std::make_unique<FrequencySampler>(frequencyFiles_, frequencyPeriod_);
}

// The returned pointer is to the member pass_, whose contents passFinished and the next beginPass
// replace. Outside a benchmark the pass gets neither a timeline nor power readings.
PassObservations* RunConditionsRecorder::beginPass(TemperatureReader temperatures) {
    pass_.counters->setSpanListener({});  // a scene of a pass never finished may still hold it
    pass_ = PassObservations{};
    passPower_.reset();
    if (current_) {
        TimelineSources sources =
            timelineSources(current_->id, pass_.counters, probe_, std::move(temperatures));
        if (!powerMeters_->empty()) {
            // The power readings use the same period as the timeline that samples them, falling
            // back to the default timing if none was set.
            const auto period = timelineTiming_ ? timelineTiming_().period : TimelineTiming{}.period;
            passPower_ = std::make_shared<PassPower>(powerMeters_, period);
            sources.watts = [power = passPower_] { return power->sampleWatts(); };
        }
        pass_.timeline = std::make_unique<PassTimeline>(std::move(sources), timelineTiming_);
        // The listener holds the timeline as a bare pointer, so it must be taken off the board
        // before the timeline is destroyed. The power readings are shared and need no such care.
        pass_.counters->setSpanListener([timeline = pass_.timeline.get(), power = passPower_](bool began) {
            if (began) {
                if (power) power->spanBeginning();
                timeline->spanBegan();
            } else {
                timeline->spanEnded();
            }
        });
    }
    return &pass_;
}

// Counts for passes begun from now on, as beginPass hands the meters to each new PassPower.
void RunConditionsRecorder::readPowerFrom(std::string_view root) {
    powerMeters_ = std::make_shared<const PowerMeters>(findPowerMeters(root));
}

void RunConditionsRecorder::passFinished(const BenchmarkOutcome& outcome) {
    // The pass's thread is gone: nobody else touches its timeline or its power readings now, and
    // the readings stop here also for a pass whose benchmark was dropped.
    if (pass_.timeline) pass_.timeline->finish();
    // Comes after the timeline has finished, because the timeline's watts channel draws on this
    // same object.
    std::vector<PassEnergy> energy = passPower_ ? passPower_->finish() : std::vector<PassEnergy>{};
    passPower_.reset();
    if (!current_) return;
    std::optional<double> cached;
    if (pass_.testFileResidency) cached = *pass_.testFileResidency * 100.0;
    auto& conditions = current_->record.conditions;
    // Keeps the highest share over the passes, failed ones included: 25% followed by 10% stays
    // 25%.
    if (cached)
        conditions.testFileCachedPercent = std::max(conditions.testFileCachedPercent.value_or(0), *cached);
    // Only an ok pass replaces the timeline, and only if it has one, so an earlier pass's timeline
    // survives a failed pass.
    if (pass_.timeline && outcome.status == OutcomeStatus::ok) {
        if (pass_.timeline->timeline()) current_->record.timeline = pass_.timeline->timeline();
    }
    // Must come before the next statement, which moves `energy` away.
    addPassPower(current_->record, outcome, energy);
    current_->record.passes.push_back({outcome.status, outcome.score, outcome.primary.value,
                                       outcome.primary.unit, cached, std::move(energy)});
    if (outcome.status == OutcomeStatus::ok) current_->record.percentiles = percentileSeries(*pass_.timings);
    // A board a scene still holds must not reach the timeline about to go.
    pass_.counters->setSpanListener({});
    pass_ = PassObservations{};
}

// Closes the record of the running benchmark and files it under `id`, replacing an earlier record
// of that benchmark. Without a running benchmark it does nothing.
void RunConditionsRecorder::benchmarkFinished(BenchmarkID id) {
    if (!current_) return;
    // The counters first, so the reads below do not count as the benchmark's time.
    const auto machineTimes = probe_.machineCPUTimes();
    const auto processTicks = probe_.processCPUTicks();
    const ThrottleCounts throttles = probe_.throttleCounts();
    auto& conditions = current_->record.conditions;
    // Contention needs all four readings, and own ticks that did not go backwards, since their
    // difference is unsigned.
    if (current_->machineTimes && machineTimes && current_->processTicks && processTicks &&
        *processTicks >= *current_->processTicks) {
        if (const auto contention = contentionBetween(*current_->machineTimes, *machineTimes,
                                                      *processTicks - *current_->processTicks)) {
            conditions.stealPercent = contention->stealPercent;
            conditions.otherLoadPercent = contention->otherLoadPercent;
        }
    }
    conditions.coreThrottleEvents = counterDelta(current_->throttles.core, throttles.core);
    conditions.packageThrottleEvents = counterDelta(current_->throttles.package, throttles.package);
    if (frequency_) conditions.frequency = frequency_->finish();
    frequency_.reset();
    conditions.end = sample();
    if (registration_) {
        // benchmarkStarted emptied the arrivals, so these came during the benchmark. A run already
        // listed as running is not added twice.
        for (std::string& other : registration_->arrivals()) {
            auto& others = conditions.otherRuns;
            if (std::find(others.begin(), others.end(), other) == others.end())
                others.push_back(std::move(other));
        }
    }
    results_[id] = std::move(current_->record);
    current_.reset();
}

// A benchmark still open is dropped without a record. A stopped run gets no end sample, which is
// how readers can tell that the end is not known.
void RunConditionsRecorder::runFinished(bool stopped) {
    frequency_.reset();
    current_.reset();
    registration_.reset();
    if (!stopped) run_.end = sample();
}

// Null when no record was filed. The pointer leads into results_, so it must not outlive the
// recorder, and the record behind it changes when the same benchmark finishes again.
const ResultRecord* RunConditionsRecorder::result(BenchmarkID id) const {
    const auto found = results_.find(id);
    return found == results_.end() ? nullptr : &found->second;
}

// Registers before handing the recorder out, so its first runStarted already enters the shared
// directory.
std::unique_ptr<RunConditionsRecorder> machineConditionsRecorder(std::string_view program) {
    auto recorder = std::make_unique<RunConditionsRecorder>(ConditionsProbe(), userTemporaryDirectory());
    recorder->registerRunsIn(sharedRuntimeDirectory(), RunRegistration::describeThisProcess(program));
    return recorder;
}

}  // namespace tallyforge
