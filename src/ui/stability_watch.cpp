#include "ui/stability_watch.h"

#include <algorithm>
#include <chrono>

#include "run/stability_json.h"

namespace tallyforge::ui {
namespace {

void add(std::optional<std::uint64_t>& total, std::optional<std::uint64_t> more) {
    if (more) total = total.value_or(0) + *more;
}

}  // namespace

StabilityWatch::StabilityWatch(BenchmarkStore& store) : store_(store) {
    token_ = store_.addObserver([this](StoreChange change) { changed(change); });
}

StabilityWatch::~StabilityWatch() {
    store_.removeObserver(token_);
}

void StabilityWatch::changed(StoreChange change) {
    if (change == StoreChange::runActive && store_.isRunActive()) {
        startedAt_.reset();
        counted_.clear();
        coreThrottles_.reset();
        packageThrottles_.reset();
        return;
    }
    // The first benchmark's clock starts with the test; later ones start later.
    if (!startedAt_ && store_.isRunActive() && store_.currentRunStartedAt())
        startedAt_ = store_.currentRunStartedAt();
    if (change != StoreChange::stability || !store_.stability()) return;
    const auto& records = store_.stability()->records();
    counted_.resize(records.size(), 0);
    const RunConditionsRecorder* recorder = store_.conditions();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (counted_[i] >= records[i].loops.size()) continue;
        counted_[i] = records[i].loops.size();
        // The recorder's record of this benchmark is the pass that just returned.
        if (const ResultRecord* result = recorder ? recorder->result(records[i].id) : nullptr) {
            add(coreThrottles_, result->conditions.coreThrottleEvents);
            add(packageThrottles_, result->conditions.packageThrottleEvents);
        }
    }
}

StabilityPhase StabilityWatch::phase() const {
    if (!store_.stability()) return StabilityPhase::none;
    if (store_.isRunActive()) return StabilityPhase::running;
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
    return std::max(0.0, *test->plan().minutes * 60.0 - elapsedSeconds());
}

StabilityConditions StabilityWatch::conditions() const {
    StabilityConditions conditions{std::nullopt, std::nullopt, coreThrottles_, packageThrottles_};
    if (phase() == StabilityPhase::finished) {
        conditions.peakCPUCelsius = store_.runSummary()->peakCPU;
        conditions.peakGPUCelsius = store_.runSummary()->peakGPU;
    }
    return conditions;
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
