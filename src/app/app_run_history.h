#pragma once

// Every run the app completes is kept in the history at its end (a stopped run is not): this
// watches the store through its observers, builds the run's JSON on the user-interface thread,
// and writes it on a worker, so a slow or unreachable server never holds up the window: a run
// that ends while the last one's write is still in flight is queued behind it. The store's log
// says where the run went.

#include <functional>
#include <optional>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/scheduler.h"
#include "platform/wall_time.h"
#include "run/job_tracker.h"

namespace tallyforge {
class BenchmarkStore;
}
namespace tallyforge::ui {
class StabilityWatch;
}

namespace tallyforge::app {

class AppRunHistory {
public:
    // The store, scheduler, clock and watch outlive this. A stability test is kept as one run of
    // mode "stability" with its loops and the verdicts `stability` gives (none: judged without
    // throttle counts).
    AppRunHistory(BenchmarkStore& store, Scheduler& scheduler, Clock& clock,
                  const ui::StabilityWatch* stability = nullptr);
    // Waits for the writes in flight and queued, so quitting right after a run still keeps it.
    ~AppRunHistory();
    AppRunHistory(const AppRunHistory&) = delete;
    AppRunHistory& operator=(const AppRunHistory&) = delete;

    // Called on the user-interface thread once a run's write has landed in the history (not
    // for a run that went to a rescue file), so what shows the history can read it again.
    void setOnKept(std::function<void()> action) { onKept_ = std::move(action); }

private:
    void runEnded();

    BenchmarkStore& store_;
    Clock& clock_;
    const ui::StabilityWatch* stability_;
    int token_ = 0;
    std::optional<WallTime> startedAt_;
    bool accuracy_ = false;         // as the run read it when it started
    std::vector<BenchmarkID> ids_;  // the run's benchmarks, in the order they ran
    std::function<void()> onKept_;
    JobQueue writes_;  // one write at a time, in the order the runs ended; last, so it ends first
};

}  // namespace tallyforge::app
