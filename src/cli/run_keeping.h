#pragma once

// Keeping the runs the headless runner finishes: each completed run (never a stopped one) is
// written to the history at its end, and its report carries the run's facts (id, times, mode,
// version, machine) so the --json file and the cards name the same run.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "history/run_keeping.h"
#include "platform/wall_time.h"

namespace tallyforge::cli {

class RunKeeping {
public:
    // `keep` false (--no-history): nothing is written, the reports still get their facts.
    // `history`: --history, else TALLYFORGE_HISTORY, else the default file.
    RunKeeping(bool keep, std::optional<std::string> history) : keep_(keep), history_(std::move(history)) {}

    void runStarted(WallTime now) { startedAt_ = now; }
    // The run completed: adds its facts to `report` and writes it; what to show, unless nothing
    // is kept.
    std::optional<history::Kept> runFinished(nlohmann::ordered_json& report, WallTime now, bool accuracy,
                                             bool stability = false);
    // The facts of the last completed run into the report written at the end.
    void addLastFacts(nlohmann::ordered_json& report) const;
    bool anyFailed() const { return anyFailed_; }

private:
    bool keep_;
    std::optional<std::string> history_;
    std::optional<WallTime> startedAt_;
    std::optional<history::RunFacts> lastFacts_;
    bool anyFailed_ = false;
};

}  // namespace tallyforge::cli
