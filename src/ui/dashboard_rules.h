#pragma once

// The dashboard's number-to-text rules and its size-dependent geometry, as pure functions so
// tests check them as numbers without painting anything.
#include <optional>
#include <string>
#include <string_view>

#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge::ui {

// "%.1fs" of a finite positive duration, else "0.0s".
std::string secondsText(double seconds);
// "%.0f °C" of a present, finite reading, else "Unavailable".
std::string temperatureText(std::optional<double> celsius);
// A run's duration: "%.1fm" of minutes from 60 s on, "%.1fs" below, "0.0s" when not positive.
std::string summaryDurationText(double seconds);
// "%.2fs" of an outcome's duration.
std::string outcomeDurationText(double seconds);

// What the stage's live display shows for the clock values it is given.
struct InlineStageNumbers {
    double progress = 0;  // 0..1, NaN counted as 0
    std::string elapsedText;
    std::string targetText;   // the target floored at 1 s; "0.0s" when not finite
    std::string percentText;  // truncated, never rounded: 0.999 reads 99%
    bool operator==(const InlineStageNumbers&) const = default;
};
InlineStageNumbers inlineStageNumbers(double elapsed, double target, double progress);

// The benchmarks without a window of their own, shown live on the stage while they run.
bool hasInlineStage(BenchmarkID id);

// What the stage shows: the live display only while the selected benchmark is the running one
// and has no window of its own; the poster otherwise.
enum class StageLayer { inlineStage, poster };
struct StageContent {
    StageLayer layer = StageLayer::poster;
    std::string_view badgeIcon;
    std::string_view badgeLabel;
    bool spinner = false;
    std::string_view posterLabel;  // the poster caption
    bool operator==(const StageContent&) const = default;
};
StageContent stageContent(BenchmarkID selectedID, bool isRunning);

// The icon and label of a category's heading (sidebar) and badge (stage).
std::string_view categoryIcon(BenchmarkCategory category);
std::string_view categoryLabel(BenchmarkCategory category);

// Sizes the dashboard takes from the size it is given (its whole width and height).
struct DashboardGeometry {
    double stageHeight = 0;        // 0.38 of the height, within 220..280
    bool sideBySide = false;       // result and machine panels in one row from 760 on
    double machinePanelWidth = 0;  // 0.32 of the width within 236..270 when side by side
    bool operator==(const DashboardGeometry&) const = default;
};
DashboardGeometry dashboardGeometry(double width, double height);

inline constexpr double kDashboardSwitchWidth = 760;
inline constexpr double kDashboardPadding = 16;
inline constexpr double kDashboardSpacing = 14;
inline constexpr double kLogPanelHeight = 98;

}  // namespace tallyforge::ui
