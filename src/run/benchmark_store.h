#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "platform/scheduler.h"
#include "run/benchmark_window_presenter.h"
#include "run/job_tracker.h"
#include "run/run_conditions.h"
#include "run/run_state.h"
#include "run/run_summary.h"
#include "run/stability_loop.h"
#include "run/temperature_reader.h"
#include "run/workload_table.h"

namespace tallyforge {

// What changed, so an observer can skip work; views may simply redraw from the state.
enum class StoreChange {
    rows,
    selection,
    runningID,
    log,
    clock,
    temperatures,
    summary,
    accuracyMode,
    runActive,
    visual,     // visualBenchmarkRequest or visualLiveStats
    stability,  // a loop of the stability test began or one of its passes returned
};

// The one run controller and the model of the main window. Everything here lives on the
// scheduler's (user-interface) thread: views read the published state below and call the
// operations; a pass runs on a background thread and comes back through Scheduler::post.
class BenchmarkStore {
public:
    using Observer = std::function<void(StoreChange)>;

    // Fills one idle row per benchmark, selects metalVisual, writes "Tallyforge ready" and starts
    // the temperature monitor (5 s, first reading at once). The scheduler and clock must outlive
    // the store. Without a presenter no window opens and GPU Visual Tour runs its workload row
    // (the scene rendered off screen) like any other benchmark.
    BenchmarkStore(Scheduler& scheduler, Clock& clock, WorkloadTable workloads,
                   TemperatureReader temperatures,
                   std::unique_ptr<BenchmarkWindowPresenter> presenter = nullptr);
    // Stops both timers, cancels every background task and waits for its thread to end.
    ~BenchmarkStore();
    BenchmarkStore(const BenchmarkStore&) = delete;
    BenchmarkStore& operator=(const BenchmarkStore&) = delete;

    // Called after every change of published state; returns a token for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int token);

    // Published state.
    const BenchmarkRows& rows() const { return rows_; }
    BenchmarkID selectedID() const { return selectedID_; }
    std::optional<BenchmarkID> runningID() const { return runningID_; }
    const std::deque<std::string>& logLines() const { return logLines_; }
    const std::optional<VisualBenchmarkRequest>& visualBenchmarkRequest() const { return visualRequest_; }
    const std::optional<VisualBenchmarkLiveStats>& visualLiveStats() const { return visualLiveStats_; }
    std::optional<WallTime> currentRunStartedAt() const { return currentRunStartedAt_; }
    double currentRunTargetSeconds() const { return currentRunTargetSeconds_; }
    WallTime currentRunTick() const { return currentRunTick_; }
    const TemperatureSnapshot& temperatureSnapshot() const { return temperatureSnapshot_; }
    const std::optional<RunSummary>& runSummary() const { return runSummary_; }
    bool accuracyMode() const { return accuracyMode_; }
    // The stability test under way, or the last one (kept until the next run starts).
    const std::optional<StabilityProgress>& stability() const { return stability_; }
    // Where the run is; idle when there is none.
    RunState runState() const;
    // A run is active (also while a stopped run is still unwinding); new runs are ignored.
    bool isRunActive() const { return task_ != nullptr; }
    // A temperature reading is on its way (readings never overlap).
    bool isReadingTemperatures() const { return readings_.busy(); }

    // Derived values.
    int completedCount() const;
    double totalScore() const;
    double currentRunElapsed() const;
    double currentRunProgress() const;

    // Set by the views at any time; a run reads accuracyMode once when it starts.
    void setSelectedID(BenchmarkID id);
    void setAccuracyMode(bool on);

    // The whole suite in catalog order, the selection following the active benchmark.
    void runAll();
    // Only the selected benchmark.
    void runSelected();
    // A list of benchmarks in the given order, the selection left alone (the headless runner).
    void runBenchmarks(std::vector<BenchmarkID> ids) { run(std::move(ids), false); }
    // A stability test of the benchmarks in the given order: one pass each per loop, by the plan
    // (run/stability_loop.h). The first computation error ends it at once; at the end each row
    // holds its benchmark's median loop. Accuracy Mode does not apply.
    void runStability(std::vector<BenchmarkID> ids, StabilityPlan plan);
    // Cancels a starting or running run; the cancelled pass finishes in the background and is
    // dropped. Once a run is stopping, or when there is none, a stop changes nothing.
    void stop();

    // Appends one "[HH:mm:ss] message" line, keeping the newest 14.
    void appendLog(const std::string& message);

    // Records run conditions and every pass from the next run on; none by default.
    void setConditionsRecorder(std::unique_ptr<RunConditionsRecorder> recorder) {
        if (task_) return;  // a pass in flight writes into the recorder it started with
        conditions_ = std::move(recorder);
    }
    // Null without a recorder.
    const RunConditionsRecorder* conditions() const { return conditions_.get(); }
    // The measured scene's reports, by the id of the request they belong to. Only a report for
    // the request being waited for counts; the first outcome resumes the run, later ones and
    // reports of older requests are ignored.
    void finishVisualBenchmark(std::optional<Uuid> id, BenchmarkOutcome outcome);
    void updateVisualLiveStats(std::optional<Uuid> id, VisualBenchmarkLiveStats stats);
    // A benchmark window is open (at most one).
    bool hasAnimationWindow() const { return animationWindow_ != nullptr; }

private:
    struct RunTask;

    void run(std::vector<BenchmarkID> ids, bool followsActiveTest,
             std::optional<StabilityPlan> stability = std::nullopt);
    // Seconds since the run began.
    double runSeconds() const;
    void beginRun(const std::shared_ptr<RunTask>& task);
    void startNextBenchmark(const std::shared_ptr<RunTask>& task);
    // A benchmark's passes follow its pass plan (run/pass_plan.h); the store only runs them.
    void runBenchmark(const std::shared_ptr<RunTask>& task);
    void startPass(const std::shared_ptr<RunTask>& task);
    void passOutcome(const std::shared_ptr<RunTask>& task, BenchmarkOutcome outcome);
    void benchmarkReturned(const std::shared_ptr<RunTask>& task, BenchmarkOutcome outcome);
    void finishRun(const std::shared_ptr<RunTask>& task);
    // The check time and held pace of a stability loop's pass of `id` that just returned.
    StabilityPassFigures stabilityFigures(BenchmarkID id, const RunTask& task,
                                          const BenchmarkOutcome& outcome) const;

    // Runs one pass of the benchmark on a worker thread; its outcome comes back to passReturned
    // on this thread.
    void runBenchmarkPass(BenchmarkID id);
    void passReturned(std::uint64_t passNumber, BenchmarkOutcome outcome);

    // The benchmark windows (visual_handoff.cpp).
    void runVisibleMetalBenchmark(std::uint64_t passNumber);
    void presentThemedAnimationWindow(BenchmarkID id, int passes);
    void closeAnimationWindow();

    void startRealtimeClock(BenchmarkID id, int passes);
    void stopRealtimeClock();

    void startThermalMonitor(double interval);
    void refreshThermalSnapshot();
    void applyThermalReading(std::uint64_t readingNumber, TemperatureSnapshot snapshot);

    void notify(StoreChange change);

    Scheduler& scheduler_;
    Clock& clock_;
    WorkloadTable workloads_;
    TemperatureReader temperatureReader_;
    std::unique_ptr<BenchmarkWindowPresenter> presenter_;
    // Callbacks that come back later hold a weak copy; it expires with the store.
    std::shared_ptr<BenchmarkStore*> alive_;

    std::map<int, Observer> observers_;
    int nextObserverToken_ = 1;

    // Published state, in the order the views know it.
    BenchmarkRows rows_;
    BenchmarkID selectedID_ = BenchmarkID::metalVisual;
    std::optional<BenchmarkID> runningID_;
    std::deque<std::string> logLines_;
    std::optional<VisualBenchmarkRequest> visualRequest_;
    std::optional<VisualBenchmarkLiveStats> visualLiveStats_;
    std::optional<WallTime> currentRunStartedAt_;
    double currentRunTargetSeconds_ = 0;
    WallTime currentRunTick_;
    TemperatureSnapshot temperatureSnapshot_ = TemperatureSnapshot::unavailable();
    std::optional<RunSummary> runSummary_;
    bool accuracyMode_ = false;
    std::optional<StabilityProgress> stability_;

    // Private state.
    std::shared_ptr<RunTask> task_;
    JobTracker passes_;    // the pass in flight: a worker thread, or the measured scene's window
    JobTracker readings_;  // the temperature reading in flight
    TimerHandle realtimeTimer_;
    TimerHandle thermalTimer_;
    double thermalMonitorInterval_ = 0;
    std::optional<WallTime> activeRunStartedAt_;
    std::optional<double> peakCPU_;
    std::optional<double> peakGPU_;
    std::optional<Uuid> visualRunID_;
    std::optional<std::uint64_t> visualContinuation_;  // the pass number the run waits on
    std::unique_ptr<BenchmarkWindow> animationWindow_;
    std::unique_ptr<RunConditionsRecorder> conditions_;
};

}  // namespace tallyforge
