#pragma once

// One benchmark's score over a machine's kept runs, as plain data: the points oldest first and
// what changed in the watched settings between one run and the next. What a trend plot shows,
// without anything of the plot.

#include <cstdint>
#include <string>
#include <vector>

#include "history/run_history.h"

namespace tallyforge::history {

// The settings a trend watches, as text; "unknown" where a run did not record one.
struct WatchedSettings {
    std::string governor;
    std::string kernel;
    std::string powerSource;  // "mains", "battery" or "unknown"
    std::string gpu;          // the GPU row: the device and the driver behind it
};
WatchedSettings watchedSettings(const RunSetting& setting);

// "governor: performance -> powersave", one line per setting that differs and is known on at
// least one side, in the order governor, kernel, power source, GPU.
std::vector<std::string> settingChanges(const WatchedSettings& before, const WatchedSettings& after);

struct TrendPoint {
    std::int64_t runID = 0;
    double time = 0;  // the run's start, seconds since the epoch
    double score = 0;
    double low = 0;  // the lowest and highest of its passes; the score itself with one pass
    double high = 0;
    int passes = 1;
    std::vector<std::string> changes;  // from the point before it; none for the first
};

// The trend from a benchmark's listing (newest first, as the history gives it) and the runs'
// settings: oldest first, only runs where the benchmark scored.
std::vector<TrendPoint> trendPoints(const std::vector<ListedRun>& runs,
                                    const std::vector<RunSetting>& settings);

}  // namespace tallyforge::history
