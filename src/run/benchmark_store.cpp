/*
 * Drives benchmark runs as a chain of steps on the scheduler's thread. run() posts beginRun(), and
 * each benchmark then goes through startNextBenchmark(), runBenchmark() and startPass(); a
 * worker's outcome comes back through passReturned() and passOutcome(), which start another pass,
 * move on to the next benchmark or end in finishRun(). Workers for passes and temperature readings
 * hold a weak token instead of the store and post their results back, so the store's own state
 * changes without locks. Observers are called in the middle of these steps, so state is set before
 * the matching notify().
 */
#include "run/benchmark_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "model/text_rules.h"
#include "platform/thread_priority.h"
#include "run/accuracy.h"
#include "run/held_pace.h"
#include "run/pass_observations.h"
#include "run/pass_plan.h"
#include "run/run_log.h"

namespace tallyforge {

// One run: the sequence of benchmarks, and where it is in it. The run is stopped by stop(), but
// it only ends (and the store only accepts a new run) once the pass in flight returns.
struct BenchmarkStore::RunTask {
    // Fixed once run() has filled it in; the order is the run order, and `index` points into it.
    std::vector<BenchmarkID> ids;
    bool followsActiveTest = false;
    int passes = 1;
    bool accuracy = false;
    bool stability = false;  // the store's stability_ records the loops
    // Taken with runSeconds() just before a pass starts, and handed to the stability record along
    // with that pass's outcome.
    double passStartSeconds = 0;
    // A stability loop's pass writes the time its checks took here.
    LoopCheckSink passChecks;
    RunState state = RunState::starting;
    // benchmarkReturned() advances it before the next benchmark is looked up, so it may equal
    // ids.size(); a stability run then sets it back to 0 for another loop.
    std::size_t index = 0;

    bool stopping() const { return state == RunState::stopping; }

    // The current benchmark's way through its passes.
    std::optional<PassProgress> progress;
};

namespace {

// "Running full suite" only when every benchmark runs; else the benchmarks by title, in run order.
std::string runStartText(const std::vector<BenchmarkID>& ids) {
    // Looks up every known benchmark in `ids` rather than comparing the lists, so the order of
    // `ids` makes no difference.
    const bool everyOne = std::all_of(allBenchmarkIDs.begin(), allBenchmarkIDs.end(), [&](BenchmarkID id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    });
    if (everyOne) return "Running full suite";
    std::string text = "Running ";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i == 0 ? "" : ", ") + std::string(title(ids[i]));
    return text;
}

constexpr double idleThermalInterval = 5.0;
constexpr double runThermalInterval = 2.0;
constexpr auto clockTick = std::chrono::milliseconds(250);

// The store never sees an exception from a workload; a broken one becomes a failed outcome.
BenchmarkOutcome invokeWorkload(const Workload& workload, std::stop_token stop) {
    if (!workload) return BenchmarkOutcome::failed("This benchmark has no workload in this run.");
    try {
        return workload(std::move(stop));
    } catch (const std::exception& error) {
        return BenchmarkOutcome::failed(std::string("The benchmark stopped with an error: ") + error.what());
    } catch (...) {
        return BenchmarkOutcome::failed("The benchmark stopped with an unknown error.");
    }
}

std::string outcomeLogLine(BenchmarkID id, const BenchmarkOutcome& outcome) {
    std::string name(title(id));
    switch (outcome.status) {
        case OutcomeStatus::ok:
            return name + ": " + scoreText(outcome.score) + " pts, " + outcome.primary.value + " " +
                   outcome.primary.unit;
        case OutcomeStatus::skipped:
            return name + ": unavailable";
        case OutcomeStatus::failed:
            return name + ": failed";
    }
    // Reached only by a status that none of the cases names; the title alone is still a usable
    // line.
    return name;
}

}  // namespace

BenchmarkStore::BenchmarkStore(Scheduler& scheduler, Clock& clock, WorkloadTable workloads,
                               TemperatureReader temperatures,
                               std::unique_ptr<BenchmarkWindowPresenter> presenter)
    : scheduler_(scheduler),
      clock_(clock),
      workloads_(std::move(workloads)),
      temperatureReader_(std::move(temperatures)),
      presenter_(std::move(presenter)),
      alive_(std::make_shared<BenchmarkStore*>(this)),
      currentRunTick_(clock.now()) {
    for (BenchmarkID id : allBenchmarkIDs) rows_[id] = BenchmarkRowState{};
    logLines_.push_back("Tallyforge ready");
    startThermalMonitor(idleThermalInterval);
}

BenchmarkStore::~BenchmarkStore() {
    // Each posted step or timer locks a weak copy of this token before it touches the store, so
    // dropping it first turns them into no-ops while the rest is taken down.
    alive_.reset();  // steps still queued on the scheduler find the store gone
    if (animationWindow_) {
        animationWindow_->setCompleted(true);
        animationWindow_->close();
        animationWindow_.reset();
    }
    realtimeTimer_.reset();
    thermalTimer_.reset();
    // Before the conditions recorder the pass writes into dies.
    passes_.stopAndWait();
    // The reading's worker holds plain pointers to the scheduler and clock, which the store only
    // borrows. Waiting here keeps that worker from using them after the caller has destroyed them.
    readings_.stopAndWait();
}

RunState BenchmarkStore::runState() const {
    return task_ ? task_->state : RunState::idle;
}

int BenchmarkStore::addObserver(Observer observer) {
    const int token = nextObserverToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void BenchmarkStore::removeObserver(int token) {
    observers_.erase(token);
}

void BenchmarkStore::notify(StoreChange change) {
    // Copy, so an observer may add or remove observers while being called.
    const auto observers = observers_;
    // Because the loop walks the copy, an observer removed during this round is still called once
    // more, and one added during it first hears the next change.
    for (const auto& [token, observer] : observers) observer(change);
}

int BenchmarkStore::completedCount() const {
    return tallyforge::completedCount(rows_);
}

double BenchmarkStore::totalScore() const {
    return tallyforge::totalScore(rows_);
}

double BenchmarkStore::currentRunElapsed() const {
    // Measured up to the last clock tick rather than to the present moment, so the value moves in
    // step with the clock notifications. If the wall clock is set back during a run, the result is
    // 0 and not a negative time.
    if (!currentRunStartedAt_) return 0;
    const double elapsed = std::chrono::duration<double>(currentRunTick_ - *currentRunStartedAt_).count();
    return std::isfinite(elapsed) && elapsed >= 0 ? elapsed : 0;
}

double BenchmarkStore::currentRunProgress() const {
    // The target is 0 while no benchmark is being timed, so this also prevents a division by zero.
    // A benchmark that overruns stays at 1.0: 45 seconds against a target of 30 is capped from
    // 1.5.
    if (!(currentRunTargetSeconds_ > 0)) return 0;
    return std::min(currentRunElapsed() / currentRunTargetSeconds_, 1.0);
}

void BenchmarkStore::setSelectedID(BenchmarkID id) {
    selectedID_ = id;
    notify(StoreChange::selection);
}

void BenchmarkStore::setAccuracyMode(bool on) {
    accuracyMode_ = on;
    notify(StoreChange::accuracyMode);
}

void BenchmarkStore::runAll() {
    run(std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()), true);
}

void BenchmarkStore::runSelected() {
    run({selectedID_}, false);
}

void BenchmarkStore::appendLog(const std::string& message) {
    appendBounded(logLines_, stampedLogLine(clock_.now(), message));
    notify(StoreChange::log);
}

// --- The run driver -------------------------------------------------------------------------

void BenchmarkStore::runStability(std::vector<BenchmarkID> ids, StabilityPlan plan) {
    run(std::move(ids), false, std::move(plan));
}

// Unlike currentRunElapsed(), this covers the whole run and asks the clock directly, so it doesn't
// depend on the timer's ticks. It gives 0 once stop() or finishRun() has cleared the start time.
double BenchmarkStore::runSeconds() const {
    if (!activeRunStartedAt_) return 0;
    const double seconds = std::chrono::duration<double>(clock_.now() - *activeRunStartedAt_).count();
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void BenchmarkStore::run(std::vector<BenchmarkID> ids, bool followsActiveTest,
                         std::optional<StabilityPlan> stability) {
    // The request is dropped without a message while a task exists. That includes a stopped run
    // whose pass has not returned yet, so two runs never share the workers or the rows.
    if (task_ || ids.empty()) return;
    auto task = std::make_shared<RunTask>();
    task->ids = std::move(ids);
    task->followsActiveTest = followsActiveTest;
    task->stability = stability.has_value();
    // The mode is copied into the task here, so switching Accuracy Mode during a run affects only
    // the next one. A Stability Test ignores it and makes one pass per benchmark in each loop.
    task->accuracy = accuracyMode_ && !task->stability;
    task->passes = task->accuracy ? accuracyPassCount : 1;
    // The last Stability Test's record stays readable until this point; any new run discards it,
    // even one that is not a Stability Test.
    stability_.reset();
    if (stability) stability_.emplace(std::move(*stability), task->ids);
    // Set before the notification, so an observer that asks for runState() already sees
    // `starting`, and one that calls run() is turned away.
    task_ = task;
    notify(StoreChange::runActive);
    // The run itself starts as its own step on this thread, after the caller returns.
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    scheduler_.post([alive, task] {
        if (const auto store = alive.lock()) (*store)->beginRun(task);
    });
}

void BenchmarkStore::beginRun(const std::shared_ptr<RunTask>& task) {
    // A run stopped before this step stays stopping; it goes through the same steps and ends at once.
    if (task->state == RunState::starting) advanceRunState(task->state, RunState::running);
    const std::string mode = task->stability  ? "Stability Test"
                             : task->accuracy ? "Accuracy Mode"
                                              : "Standard Mode";
    activeRunStartedAt_ = clock_.now();
    runSummary_.reset();
    notify(StoreChange::summary);
    // The peaks start from the latest known temperatures, so even a run too short for a reading of
    // its own has them, provided a sensor has reported. Readings that arrive during the run can
    // then only raise them.
    peakCPU_ = temperatureSnapshot_.cpuCelsius;
    peakGPU_ = temperatureSnapshot_.gpuCelsius;
    startThermalMonitor(runThermalInterval);
    if (conditions_) conditions_->runStarted();
    appendLog(runStartText(task->ids) + " (" + mode + ")");
    if (task->stability) {
        appendLog("Stability Test: loop 1");
        notify(StoreChange::stability);
    }
    startNextBenchmark(task);
}

void BenchmarkStore::startNextBenchmark(const std::shared_ptr<RunTask>& task) {
    // With two benchmarks the index goes 0, 1, 2; at 2 the loop is complete and loopFinished()
    // decides whether there is another. On a yes the index returns to 0 and the code below starts
    // the first benchmark again; in other runs the same index falls through to the end of the run.
    if (!task->stopping() && task->stability && task->index >= task->ids.size()) {
        if (!stability_->loopFinished(runSeconds())) {
            finishRun(task);
            return;
        }
        task->index = 0;
        appendLog("Stability Test: loop " + std::to_string(stability_->loopNumber()));
        notify(StoreChange::stability);
    }
    if (task->stopping() || task->index >= task->ids.size()) {
        finishRun(task);
        return;
    }
    const BenchmarkID id = task->ids[task->index];
    if (task->followsActiveTest) {
        selectedID_ = id;
        notify(StoreChange::selection);
    }
    runningID_ = id;
    notify(StoreChange::runningID);
    if (auto row = rows_.find(id); row != rows_.end()) {
        // The empty optional clears the benchmark's earlier result, so an old score is not shown
        // beside a running state.
        row->second = BenchmarkRowState{TestRunState::running, std::nullopt};
        notify(StoreChange::rows);
    }
    startRealtimeClock(id, task->passes);
    if (conditions_) conditions_->benchmarkStarted(id);
    if (opensThemedWindow(id)) presentThemedAnimationWindow(id, task->passes);
    runBenchmark(task);
}

void BenchmarkStore::runBenchmark(const std::shared_ptr<RunTask>& task) {
    const BenchmarkID id = task->ids[task->index];
    // Each benchmark gets fresh progress, so pass numbers and collected outcomes do not carry over
    // from the one before.
    task->progress.emplace(task->passes < 2 ? singlePassPlan() : accuracyPlan(task->passes));
    if (auto line = planHeadingLine(task->progress->plan(), id)) appendLog(*line);
    startPass(task);
}

void BenchmarkStore::startPass(const std::shared_ptr<RunTask>& task) {
    // Observers were notified on the way here, and any of them may have called stop(); this ends
    // the run before a pass is started for nothing.
    if (task->stopping()) {
        finishRun(task);
        return;
    }
    const BenchmarkID id = task->ids[task->index];
    if (auto line = passLine(task->progress->plan(), id, task->progress->passNumber())) appendLog(*line);
    task->passStartSeconds = runSeconds();
    runBenchmarkPass(id);
}

void BenchmarkStore::passOutcome(const std::shared_ptr<RunTask>& task, BenchmarkOutcome outcome) {
    if (task->stopping()) {
        finishRun(task);  // the outcome of a stopped benchmark is dropped
        return;
    }
    // Returns nothing while the plan still has passes to make, and otherwise the one outcome that
    // stands for the whole benchmark. With a single-pass plan no second pass is started.
    std::optional<BenchmarkOutcome> benchmark = task->progress->passReturned(std::move(outcome));
    if (!benchmark) {
        startPass(task);
        return;
    }
    benchmarkReturned(task, std::move(*benchmark));
}

void BenchmarkStore::benchmarkReturned(const std::shared_ptr<RunTask>& task, BenchmarkOutcome outcome) {
    const BenchmarkID id = task->ids[task->index];
    if (conditions_) conditions_->benchmarkFinished(id);  // before the row, so its observers see both
    if (opensThemedWindow(id)) closeAnimationWindow();
    if (auto row = rows_.find(id); row != rows_.end()) {
        // The outcome is copied into the row, not moved, because the log line and the stability
        // record below still need it.
        row->second = BenchmarkRowState{stateAfter(outcome.status), outcome};
        notify(StoreChange::rows);
    }
    appendLog(outcomeLogLine(id, outcome));
    task->index += 1;
    // The order of the two conditions matters: `stability_` is set only in a Stability Test.
    // passReturned() both records the pass and answers whether its result was wrong, so it has to
    // run for every pass of such a test.
    if (task->stability &&
        stability_->passReturned(id, task->passStartSeconds, outcome, stabilityFigures(id, *task, outcome))) {
        // A wrong result ends the test at once; the loop's census is still taken.
        notify(StoreChange::stability);
        appendLog(std::string(title(id)) + ": " +
                  std::string(stabilityWordText(StabilityWord::computationError)));
        stability_->loopFinished(runSeconds());
        finishRun(task);
        return;
    }
    if (task->stability) notify(StoreChange::stability);
    startNextBenchmark(task);  // straight on, without returning to the loop in between
}

StabilityPassFigures BenchmarkStore::stabilityFigures(BenchmarkID id, const RunTask& task,
                                                      const BenchmarkOutcome& outcome) const {
    // Figures that can't be had stay unset: the throttle counts without a record, and the held
    // pace without an ok outcome and a timeline.
    StabilityPassFigures figures;
    if (task.passChecks) figures.checks = *task.passChecks;
    // The recorder keeps each benchmark's latest pass: this one's throttle events, and its
    // timeline only when this pass is the latest ok one.
    const ResultRecord* record = conditions_ ? conditions_->result(id) : nullptr;
    if (record) {
        figures.coreThrottleEvents = record->conditions.coreThrottleEvents;
        figures.packageThrottleEvents = record->conditions.packageThrottleEvents;
    }
    if (outcome.status == OutcomeStatus::ok && record && record->timeline) {
        if (const auto pace = heldPace(title(id), *record->timeline)) figures.heldPace = pace->ratio;
    }
    return figures;
}

void BenchmarkStore::finishRun(const std::shared_ptr<RunTask>& task) {
    // applyThermalReading() raises the peaks only while a benchmark is running, so a reading that
    // lands after this no longer changes what the summary reports.
    runningID_.reset();
    notify(StoreChange::runningID);
    // From here runState() is idle. The steps below use the `task` argument, so the caller must
    // hold its own reference and not pass `task_` itself.
    task_.reset();
    stopRealtimeClock();
    if (conditions_) conditions_->runFinished(task->stopping());
    if (!task->stopping() && task->stability) {
        // The run's results are each benchmark's median loop (or its computation error).
        for (BenchmarkID id : task->ids) {
            auto row = rows_.find(id);
            const auto median = stability_->medianOutcome(id);
            // A benchmark without a median keeps the row its last pass left.
            if (row == rows_.end() || !median) continue;
            row->second = BenchmarkRowState{stateAfter(median->status), *median};
        }
        notify(StoreChange::rows);
    }
    // A stopped run gets no summary, and since beginRun() cleared the previous one, none is shown
    // after it.
    if (!task->stopping()) {
        const std::string summaryTitle = task->stability ? std::string("Stability Test")
                                                         : runSummaryTitle(task->ids.size(), task->accuracy);
        runSummary_ = makeRunSummary(summaryTitle, task->ids, rows_,
                                     {activeRunStartedAt_, peakCPU_, peakGPU_, clock_.now()});
        notify(StoreChange::summary);
        appendLog("Summary: " + std::to_string(runSummary_->completed) + "/" +
                  std::to_string(task->ids.size()) + " complete, total " + scoreText(totalScore()) + " pts");
    }
    // Cleared only now because the summary above takes the run's start time from it. After stop()
    // it is already empty.
    activeRunStartedAt_.reset();
    startThermalMonitor(idleThermalInterval);
    notify(StoreChange::runActive);
    appendLog("Ready");
}

void BenchmarkStore::runBenchmarkPass(BenchmarkID id) {
    // Without a presenter this benchmark takes the ordinary path below, with its workload on a
    // worker.
    if (id == BenchmarkID::metalVisual && presenter_) {
        // No worker and no timed span of its own: the recorder reads its power from here until
        // the scene's outcome comes back.
        if (conditions_) (void)conditions_->beginPass();
        runVisibleMetalBenchmark(passes_.begin());  // on this thread, no worker
        return;
    }
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    Scheduler* scheduler = &scheduler_;
    // A copy, so that the worker owns what it calls and never reaches into the store's table.
    Workload workload = workloads_[id];
    if (task_ && task_->stability) {
        // The sink is shared between the task and the workload. The worker fills it, and
        // stabilityFigures() reads it only after that pass's outcome has come back as a step on
        // the store's thread.
        task_->passChecks = std::make_shared<std::optional<LoopCheckCost>>();
        workload = stabilityLoopWorkload(workloads_, id, stability_->loopNumber(), task_->passChecks);
    }
    PassObservations* observations = conditions_ ? conditions_->beginPass(temperatureReader_) : nullptr;
    // The worker holds nothing of the store but the weak token: its outcome comes back as a step.
    passes_.start([alive, scheduler, observations, workload = std::move(workload)](std::stop_token stop,
                                                                                   std::uint64_t number) {
        BenchmarkOutcome outcome;
        {
            // The inner block ends this scope before the outcome is posted, so the worker has
            // finished with the observations by the time the store's thread acts on the result.
            const PassObservationScope scope(observations);
            outcome = invokeWorkload(workload, std::move(stop));
            // A span the workload left open (it threw, or stopped early) ends here.
            if (observations != nullptr && observations->timeline) observations->timeline->finish();
        }
        // `mutable` lets the step move the outcome out of its capture instead of copying it.
        scheduler->post([alive, number, outcome = std::move(outcome)]() mutable {
            if (const auto store = alive.lock()) (*store)->passReturned(number, std::move(outcome));
        });
    });
}

void BenchmarkStore::passReturned(std::uint64_t passNumber, BenchmarkOutcome outcome) {
    // The number ties an outcome to the pass that was started for it; one that finish() does not
    // accept is dropped and cannot move the run forward.
    if (!task_ || !passes_.finish(passNumber)) return;
    // This copy keeps the task alive, because finishRun() resets `task_` and then goes on reading
    // the task it was given.
    const std::shared_ptr<RunTask> task = task_;
    // Must come before passOutcome(), which may go on to stabilityFigures() and read this pass's
    // record from the recorder.
    if (conditions_) conditions_->passFinished(outcome);
    passOutcome(task, std::move(outcome));
}

void BenchmarkStore::stop() {
    // A second stop() during the same run does nothing, so the log line and the clean-up below
    // happen once.
    if (!task_ || task_->stopping()) return;
    // The state changes first, so an outcome that comes back from here on finds stopping() true in
    // passOutcome() and is dropped.
    advanceRunState(task_->state, RunState::stopping);
    passes_.requestStop();
    finishVisualBenchmark(visualRunID_, visualRunStoppedOutcome());
    closeAnimationWindow();
    stopRealtimeClock();
    activeRunStartedAt_.reset();
    startThermalMonitor(idleThermalInterval);
    if (runningID_) {
        if (auto row = rows_.find(*runningID_); row != rows_.end()) {
            // The row goes idle at once, although a worker may still be finishing its pass; its
            // outcome will not reach the row.
            row->second.state = TestRunState::idle;
            notify(StoreChange::rows);
        }
        runningID_.reset();
        notify(StoreChange::runningID);
    }
    appendLog("Run stopped");
}

// --- Live clock -----------------------------------------------------------------------------

void BenchmarkStore::startRealtimeClock(BenchmarkID id, int passes) {
    // One clock value serves as both start and tick, so the elapsed time begins at exactly 0.
    const WallTime now = clock_.now();
    currentRunStartedAt_ = now;
    currentRunTick_ = now;
    // The target covers all passes of the benchmark: at 20 seconds a pass, three passes make 60,
    // and 15 seconds in, the progress is 0.25. A pass count below 1 is treated as 1.
    currentRunTargetSeconds_ = static_cast<double>(targetSecondsPerPass(id) * std::max(1, passes));
    visualLiveStats_.reset();
    realtimeTimer_.reset();
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    realtimeTimer_ = scheduler_.startRepeatingTimer(clockTick, [alive] {
        if (const auto store = alive.lock()) {
            (*store)->currentRunTick_ = (*store)->clock_.now();
            (*store)->notify(StoreChange::clock);
        }
    });
    notify(StoreChange::clock);
}

void BenchmarkStore::stopRealtimeClock() {
    realtimeTimer_.reset();
    // The start time and the target are both cleared before the notification, so observers read an
    // elapsed time and progress of 0.
    currentRunStartedAt_.reset();
    currentRunTargetSeconds_ = 0;
    currentRunTick_ = clock_.now();
    notify(StoreChange::clock);
}

// --- Thermal monitor ------------------------------------------------------------------------

void BenchmarkStore::startThermalMonitor(double interval) {
    refreshThermalSnapshot();
    // A call with the interval already in use takes a fresh reading but leaves the timer alone.
    // This happens when stop() has gone back to 5 seconds and finishRun() later asks for the same;
    // the tolerance is there because the intervals are floating-point seconds.
    if (thermalTimer_ && std::abs(thermalMonitorInterval_ - interval) < 0.001) return;
    thermalTimer_.reset();
    thermalMonitorInterval_ = interval;
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    thermalTimer_ = scheduler_.startRepeatingTimer(secondsToDuration(interval), [alive] {
        if (const auto store = alive.lock()) (*store)->refreshThermalSnapshot();
    });
}

void BenchmarkStore::refreshThermalSnapshot() {
    if (readings_.busy()) return;  // the reading in flight will do
    std::weak_ptr<BenchmarkStore*> alive = alive_;
    Scheduler* scheduler = &scheduler_;
    Clock* clock = &clock_;
    // The reading is stamped where it is taken; it is applied (or dropped, when the store is
    // gone) on this thread.
    readings_.start(
        [alive, scheduler, clock, reader = temperatureReader_](const std::stop_token&, std::uint64_t number) {
            lowerCurrentThreadPriority(10);
            // Without a reader the snapshot is still stamped and applied, with whatever a default
            // reading holds.
            const TemperatureReading values = reader ? reader() : TemperatureReading{};
            const TemperatureSnapshot snapshot{values.cpuCelsius, values.gpuCelsius, clock->now()};
            scheduler->post([alive, number, snapshot] {
                if (const auto store = alive.lock()) (*store)->applyThermalReading(number, snapshot);
            });
        });
}

void BenchmarkStore::applyThermalReading(std::uint64_t readingNumber, TemperatureSnapshot snapshot) {
    if (!readings_.finish(readingNumber)) return;
    temperatureSnapshot_ = snapshot;
    // Readings taken between runs update the snapshot but not the peaks. During a run, 70 followed
    // by 65 leaves the peak at 70, and a reading with no value for one sensor leaves that sensor's
    // peak as it was.
    if (runningID_) {
        // Ties keep the new value; an absent peak takes the reading.
        if (snapshot.cpuCelsius)
            peakCPU_ = std::max(peakCPU_.value_or(*snapshot.cpuCelsius), *snapshot.cpuCelsius);
        if (snapshot.gpuCelsius)
            peakGPU_ = std::max(peakGPU_.value_or(*snapshot.gpuCelsius), *snapshot.gpuCelsius);
    }
    notify(StoreChange::temperatures);
}

}  // namespace tallyforge
