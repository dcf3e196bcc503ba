/*
 * Builds a trend from a run listing and the settings recorded for those runs. trendPoints walks
 * the listing backwards, skips runs without a usable score or start time, and reduces each
 * remaining run's settings to four texts. Those are compared with the texts of the last run kept,
 * so each point carries the changes that led to it.
 */
#include "history/trend_series.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "history/run_entry.h"

namespace tallyforge::history {
namespace {

constexpr const char* kUnknown = "unknown";

// An empty text counts as not recorded, the same as a missing one.
std::string knownOr(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : kUnknown;
}

}  // namespace

WatchedSettings watchedSettings(const RunSetting& setting) {
    std::string power = kUnknown;
    // Battery is tested first, so a battery that discharges while the mains are connected still
    // reads as "battery".
    if (setting.batteryDischarging == std::optional<bool>(true) ||
        setting.acOnline == std::optional<bool>(false))
        power = "battery";
    else if (setting.acOnline == std::optional<bool>(true))
        power = "mains";
    return {knownOr(setting.governor), knownOr(setting.kernel), power, knownOr(setting.gpu)};
}

std::vector<std::string> settingChanges(const WatchedSettings& before, const WatchedSettings& after) {
    std::vector<std::string> changes;
    const auto compare = [&changes](const char* name, const std::string& b, const std::string& a) {
        // "unknown" is compared like any other value: known to unknown is a change, unknown on
        // both sides is not.
        if (b != a) changes.push_back(std::string(name) + ": " + b + " -> " + a);
    };
    compare("governor", before.governor, after.governor);
    compare("kernel", before.kernel, after.kernel);
    compare("power source", before.powerSource, after.powerSource);
    compare("GPU", before.gpu, after.gpu);
    return changes;
}

std::vector<TrendPoint> trendPoints(const std::vector<ListedRun>& runs,
                                    const std::vector<RunSetting>& settings) {
    std::unordered_map<std::int64_t, const RunSetting*> byRun;
    byRun.reserve(settings.size());
    // The map points into `settings` and lives only for this call; of two entries for one run, the
    // first is kept.
    for (const auto& setting : settings) byRun.emplace(setting.runID, &setting);

    std::vector<TrendPoint> points;
    points.reserve(runs.size());
    std::optional<WatchedSettings> previous;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto& benchmark = run->benchmark;
        // A skipped run leaves `previous` alone, so a change made during it shows up on the next
        // point that is kept.
        if (!benchmark || benchmark->status != "ok" || !benchmark->score || !std::isfinite(*benchmark->score))
            continue;
        const auto started = parseISOTime(run->run.startedAt);
        if (!started) continue;
        TrendPoint point;
        point.runID = run->run.runID;
        point.time = std::chrono::duration<double>(started->time_since_epoch()).count();
        point.score = *benchmark->score;
        // Starting from the score keeps it inside the range: score 100 with passes 98 and 99 gives
        // 98 to 100.
        point.low = point.high = point.score;
        for (const double pass : benchmark->passScores) {
            point.low = std::min(point.low, pass);
            point.high = std::max(point.high, pass);
        }
        point.passes = std::max<int>(1, static_cast<int>(benchmark->passScores.size()));
        const auto found = byRun.find(point.runID);
        // A run with no recorded setting gets "unknown" in all four texts.
        const WatchedSettings current =
            found != byRun.end() ? watchedSettings(*found->second) : watchedSettings(RunSetting{});
        if (previous) point.changes = settingChanges(*previous, current);
        previous = current;
        points.push_back(std::move(point));
    }
    return points;
}

}  // namespace tallyforge::history
