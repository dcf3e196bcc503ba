/*
 * Turns clock values, temperature readings and benchmark IDs into the text, icons and sizes the
 * dashboard shows. The functions share no state, so each result follows from its arguments alone.
 * stageContent builds on hasInlineStage and the category lookups, and inlineStageNumbers reuses
 * secondsText for the elapsed time. Readings that are NaN or infinite are mostly caught before
 * they are formatted or cast.
 */
#include "ui/dashboard_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tallyforge::ui {

namespace {
// `format` must consume exactly one double. snprintf cuts longer output to 63 characters and still
// terminates it.
std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
}  // namespace

std::string secondsText(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "0.0s";
    return printed("%.1fs", seconds);
}

std::string temperatureText(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius)) return "Unavailable";
    return printed("%.0f \u00B0C", *celsius);
}

std::string summaryDurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "0.0s";
    // The unit is chosen before rounding: 90 gives "1.5m", while 59.96 is still below 60 and
    // prints "60.0s".
    if (seconds >= 60) return printed("%.1fm", seconds / 60);
    return printed("%.1fs", seconds);
}

std::string outcomeDurationText(double seconds) {
    return printed("%.2fs", seconds);
}

InlineStageNumbers inlineStageNumbers(double elapsed, double target, double progress) {
    InlineStageNumbers numbers;
    // NaN is tested first because std::clamp would hand it back, and the cast to an integer below
    // needs a finite value.
    numbers.progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    numbers.elapsedText = secondsText(elapsed);
    // std::max keeps a NaN target as NaN, which then reads "0.0s" like an infinite one.
    const double floored = std::isnan(target) ? target : std::max(target, 1.0);
    // A target of 0.4 reads "1.0s" through the floor above.
    numbers.targetText = std::isfinite(floored) ? printed("%.1fs", floored) : "0.0s";
    char percent[32];
    // The cast drops the fraction, floating-point error included: 0.29 * 100 is just under 29 in a
    // double and reads 28%.
    std::snprintf(percent, sizeof percent, "%lld%%", static_cast<long long>(numbers.progress * 100));
    numbers.percentText = percent;
    return numbers;
}

bool hasInlineStage(BenchmarkID id) {
    switch (id) {
        case BenchmarkID::cpuInteger:
        case BenchmarkID::cpuFloating:
        case BenchmarkID::cpuCrypto:
        case BenchmarkID::memoryStream:
        case BenchmarkID::ssdSequential:
        case BenchmarkID::ssdRealSpeed:
        case BenchmarkID::ssdRandom:
            return true;
        default:
            return false;
    }
}

std::string_view categoryIcon(BenchmarkCategory category) {
    switch (category) {
        case BenchmarkCategory::cpu:
            return "cpu";
        case BenchmarkCategory::render:
            return "cube.transparent";
        case BenchmarkCategory::gpu:
            return "display";
        case BenchmarkCategory::storage:
            return "internaldrive";
        case BenchmarkCategory::raw:
            return "film.stack";
        case BenchmarkCategory::system:
            return "gauge.with.dots.needle.bottom.50percent";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new category is not handled.
    return "cpu";
}

std::string_view categoryLabel(BenchmarkCategory category) {
    return rawValue(category);
}

StageContent stageContent(BenchmarkID selectedID, bool isRunning) {
    StageContent content;
    // The spinner below follows isRunning alone, so a running metalVisual shows the poster
    // together with the spinner.
    content.layer = isRunning && hasInlineStage(selectedID) ? StageLayer::inlineStage : StageLayer::poster;
    content.badgeIcon = categoryIcon(category(selectedID));
    content.badgeLabel = categoryLabel(category(selectedID));
    content.spinner = isRunning;
    content.posterLabel =
        selectedID == BenchmarkID::metalVisual ? "visual benchmark ready" : "benchmark ready";
    return content;
}

DashboardGeometry dashboardGeometry(double width, double height) {
    DashboardGeometry geometry;
    // A height of 600 gives 228; 500 gives 190, raised to 220; 800 gives 304, lowered to 280.
    geometry.stageHeight = std::clamp(height * 0.38, 220.0, 280.0);
    // A NaN height passes through std::clamp unchanged, so it is replaced by the lower bound here.
    if (std::isnan(geometry.stageHeight)) geometry.stageHeight = 220;
    geometry.sideBySide = width >= kDashboardSwitchWidth;
    // A width of 800 gives 256 and 900 gives 288, lowered to 270. In the stacked arrangement the
    // field stays 0.
    if (geometry.sideBySide) geometry.machinePanelWidth = std::clamp(width * 0.32, 236.0, 270.0);
    return geometry;
}

}  // namespace tallyforge::ui
