/*
 * Turns store notifications into one history record for each completed run. The observer notes the
 * start time, the accuracy mode and each benchmark as it begins; an end with a summary makes
 * runEnded() build the report and queue its write. The start notification has to come before the
 * first benchmark's, because it clears the list.
 */
#include "app/app_run_history.h"

#include <cstdio>

#include "history/run_keeping.h"
#include "run/benchmark_store.h"
#include "run/conditions_json.h"
#include "run/run_report.h"
#include "run/stability_json.h"
#include "ui/stability_watch.h"

namespace tallyforge::app {

AppRunHistory::AppRunHistory(BenchmarkStore& store, Scheduler& scheduler, Clock& clock,
                             const ui::StabilityWatch* stability)
    : store_(store), clock_(clock), stability_(stability), writes_(scheduler, JobQueue::AtEnd::finish) {
    token_ = store_.addObserver([this](StoreChange change) {
        if (change == StoreChange::runningID && store_.runningID()) {
            ids_.push_back(*store_.runningID());
        } else if (change == StoreChange::runActive && store_.isRunActive()) {
            startedAt_ = clock_.now();
            accuracy_ = store_.accuracyMode();
            ids_.clear();
        } else if (change == StoreChange::runActive && store_.runSummary()) {
            runEnded();  // completed: a stopped run has no summary
        }
    });
}

AppRunHistory::~AppRunHistory() {
    // Detached before the members go, so no notification reaches a half-destroyed object.
    store_.removeObserver(token_);
}

void AppRunHistory::runEnded() {
    const StabilityProgress* test = store_.stability() ? &*store_.stability() : nullptr;
    // A stability test runs its benchmarks once per loop: each is one result of the run.
    const std::vector<BenchmarkID> ids = test ? test->ids() : ids_;
    auto report = resultsJSON(store_.rows(), ids, store_.runSummary(), store_.totalScore(),
                              snapshotMachineRows(), false);
    if (store_.conditions()) addConditions(report, *store_.conditions(), ids);
    if (test) addStability(report, *test, stability_ ? stability_->verdicts() : stabilityVerdicts(*test, {}));
    const auto now = clock_.now();
    // If no start was seen, start and end are both now and the run has no length.
    auto facts = history::completedRunFacts(startedAt_.value_or(now), now, accuracy_ && !test);
    facts.stability = test != nullptr;
    history::addRunFacts(report, facts);

    // The report moves into the job, so the worker reads neither the store nor this object; the
    // second function takes the result back to both.
    writes_.post<history::Kept>(
        [report = std::move(report)] {
            auto kept = history::keepRun(report, std::nullopt, "app");
            if (kept.failed) std::fprintf(stderr, "tallyforge: %s\n", kept.line.c_str());
            return kept;
        },
        [this](const history::Kept& kept) {
            store_.appendLog(kept.failed ? "History: " + kept.line : kept.line);
            if (!kept.failed && onKept_) onKept_();
        });
}

}  // namespace tallyforge::app
