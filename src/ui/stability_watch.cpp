/*
 * Follows a BenchmarkStore's stability test and answers for its phase, times and verdicts.
 * changed() keeps the moment the test started; the rest is read from the store on each call.
 * verdicts() builds on conditions(), which builds on phase() and progress().
 */
#include "ui/stability_watch.h"

#include <algorithm>
#include <chrono>

#include "run/stability_json.h"

namespace tallyforge::ui {

StabilityWatch::StabilityWatch(BenchmarkStore& store) : store_(store) {
    // The callback holds this, so the destructor has to remove it, and the store must outlive the
    // watch.
    token_ = store_.addObserver([this](StoreChange change) { changed(change); });
}

StabilityWatch::~StabilityWatch() {
    store_.removeObserver(token_);
}

void StabilityWatch::changed(StoreChange change) {
    // A new run drops the old start; the new one is taken at a later change.
    if (change == StoreChange::runActive && store_.isRunActive()) {
        startedAt_.reset();
        return;
    }
    // The first benchmark's clock starts with the test; later ones start later.
    if (!startedAt_ && store_.isRunActive() && store_.currentRunStartedAt())
        startedAt_ = store_.currentRunStartedAt();
}

StabilityPhase StabilityWatch::phase() const {
    if (!store_.stability()) return StabilityPhase::none;
    if (store_.isRunActive()) return StabilityPhase::running;
    // A test that ended without a run summary counts as stopped.
    return store_.runSummary() ? StabilityPhase::finished : StabilityPhase::stopped;
}

const StabilityProgress* StabilityWatch::progress() const {
    return store_.stability() ? &*store_.stability() : nullptr;
}

double StabilityWatch::elapsedSeconds() const {
    if (!startedAt_) return 0;
    const double seconds = std::chrono::duration<double>(store_.currentRunTick() - *startedAt_).count();
    return seconds > 0 ? seconds : 0;
}

std::optional<double> StabilityWatch::secondsLeft() const {
    const StabilityProgress* test = progress();
    if (!test || !test->plan().minutes) return std::nullopt;
    // 10 minutes with 168 seconds gone leave 432; a test by loops has no end time.
    return std::max(0.0, *test->plan().minutes * 60.0 - elapsedSeconds());
}

StabilityConditions StabilityWatch::conditions() const {
    const StabilityProgress* test = progress();
    if (!test) return {};
    // Only the finished phase is sure to have a run summary, so the dereferences below depend on
    // this return.
    if (phase() != StabilityPhase::finished) return test->conditions(std::nullopt, std::nullopt);
    return test->conditions(store_.runSummary()->peakCPU, store_.runSummary()->peakGPU);
}

std::vector<StabilityVerdict> StabilityWatch::verdicts() const {
    const StabilityProgress* test = progress();
    if (!test) return {};
    return stabilityVerdicts(*test, conditions());
}

std::string stabilityTestLine(StabilityPhase phase, StabilityWord word, int loops) {
    std::string line = "Stability Test: " + std::string(stabilityWordText(word)) + " after " +
                       std::to_string(loops) + (loops == 1 ? " loop" : " loops");
    if (phase == StabilityPhase::stopped) line += " (stopped, so not kept)";
    return line;
}

}  // namespace tallyforge::ui
