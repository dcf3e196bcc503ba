#pragma once

// The machine's power draw now, for the dashboard: the basis power (CPU packages + GPUs, else
// the platform zone, else the battery) over the interval between two successive readings of
// the power sources, polled off the user-interface thread as the temperatures are.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/scheduler.h"
#include "probes/power_meters.h"
#include "probes/power_per_watt.h"
#include "run/job_tracker.h"

namespace tallyforge {

struct LivePower {
    // Of the sources a figure could come from (every one but a package's parts): present when
    // any reads now, else "needs permission" when any cannot be read, else absent.
    PowerState state = PowerState::absent;
    // Absent until two readings were taken, and whenever the basis sources gave no power over
    // the last interval (a counter reset, a source that vanished).
    std::optional<double> watts;
    std::optional<PowerBasis> basis;
    // How to let this user read the first source that needs permission; empty otherwise.
    std::string hint;
    friend bool operator==(const LivePower&, const LivePower&) = default;
};

// Turns successive readings of every source into the basis power between the last two. Not
// thread-safe: one thread at a time reads it (the monitor's readings never overlap).
class LivePowerGauge {
public:
    // The sources below `root` ("/" or a fixture tree), looked for at the first reading, so that
    // the search, too, happens on the thread that reads, and again at every reading after one in
    // which none read: a battery is a source only while it discharges.
    explicit LivePowerGauge(std::string root);
    // These sources (tests hand in their own).
    explicit LivePowerGauge(PowerMeters meters);

    // Reads every source, each reading stamped with the monotonic time it was taken.
    LivePower read();
    // Reads every source as if at `seconds` (tests move fixture counters between readings).
    LivePower readAt(double seconds);

    // Whether a reading was taken to measure the next one from.
    bool hasReading() const { return read_; }

private:
    LivePower readWith(const std::function<double()>& now);

    std::optional<std::string> root_;  // none for sources handed in
    bool found_ = false;
    bool read_ = false;
    PowerMeters meters_;
    struct Stamped {
        double seconds = 0;
        PowerReading reading;
    };
    std::vector<std::optional<Stamped>> last_;  // one per source
};

// Polls a gauge on a worker thread at a lowered priority, at most one reading at a time, each
// result applied on the scheduler's thread: every 5 s while idle and every 2 s during a run, the
// temperature poll's periods. The first reading of a source is followed `settle` later by a
// second one, so a figure shows at once rather than a period later. Used from the scheduler's
// thread only.
class LivePowerMonitor {
public:
    struct Options {
        std::chrono::milliseconds settle{250};
        double idleSeconds = 5.0;
        double runSeconds = 2.0;
    };

    // Starts reading at once. The scheduler must outlive the monitor.
    LivePowerMonitor(Scheduler& scheduler, std::unique_ptr<LivePowerGauge> gauge);
    LivePowerMonitor(Scheduler& scheduler, std::unique_ptr<LivePowerGauge> gauge, Options options);
    // Stops the poll and waits for a reading in flight; nothing is applied after this.
    ~LivePowerMonitor();
    LivePowerMonitor(const LivePowerMonitor&) = delete;
    LivePowerMonitor& operator=(const LivePowerMonitor&) = delete;
    LivePowerMonitor(LivePowerMonitor&&) = delete;
    LivePowerMonitor& operator=(LivePowerMonitor&&) = delete;

    // Absent until the first reading has been applied.
    const std::optional<LivePower>& current() const { return current_; }
    // A reading is on its way.
    bool isReading() const { return readings_.busy(); }
    // The shorter period while a run goes on; a change reads at once.
    void setRunning(bool running);

    // Called on the scheduler's thread after every applied reading that changed `current()`.
    int addObserver(std::function<void()> observer);
    void removeObserver(int token);

private:
    void startTimer();
    void refresh();
    void apply(std::uint64_t number, const LivePower& power);

    Scheduler& scheduler_;
    Options options_;
    std::unique_ptr<LivePowerGauge> gauge_;  // the reading thread's while one is in flight
    std::shared_ptr<LivePowerMonitor*> alive_;
    std::optional<LivePower> current_;
    bool running_ = false;
    std::map<int, std::function<void()>> observers_;
    int nextToken_ = 1;
    JobTracker readings_;
    TimerHandle timer_;
};

}  // namespace tallyforge
