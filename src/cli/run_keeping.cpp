/*
 * Stamps each finished run's report with its facts and, when keeping is on, hands it to the
 * history.
 */
#include "cli/run_keeping.h"

namespace tallyforge::cli {

std::optional<history::Kept> RunKeeping::runFinished(nlohmann::ordered_json& report, WallTime now,
                                                     bool accuracy, bool stability) {
    // Set before the keep_ check, so addLastFacts has facts even when nothing is kept.
    lastFacts_ = history::completedRunFacts(startedAt_.value_or(now), now, accuracy);
    lastFacts_->stability = stability;
    history::addRunFacts(report, *lastFacts_);
    if (!keep_) return std::nullopt;
    auto kept = history::keepRun(report, history_, "cli");
    // Once set, stays set through later successful runs.
    anyFailed_ = anyFailed_ || kept.failed;
    return kept;
}

void RunKeeping::addLastFacts(nlohmann::ordered_json& report) const {
    if (lastFacts_) history::addRunFacts(report, *lastFacts_);
}

}  // namespace tallyforge::cli
