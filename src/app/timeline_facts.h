#pragma once

// The figures shown beside a benchmark's timeline: the percentiles of its short units of work
// (frame times, 4 KiB I/O latencies) and whether it held its pace, with the note that says why
// not. Texts only, so tests read them without a window.

#include <QString>
#include <optional>
#include <vector>

#include "model/benchmark_id.h"
#include "run/result_percentiles.h"
#include "run/timeline.h"

namespace tallyforge::app {

struct FactLine {
    QString label;  // "p50", "p99.9", "1 % low"
    QString value;  // "0.081 ms", "41.2 FPS"
    friend bool operator==(const FactLine&, const FactLine&) = default;
};

struct FactGroup {
    QString heading;  // "Frame times (900 frames)", "4 KiB reads (812,345)"
    std::vector<FactLine> lines;
    friend bool operator==(const FactGroup&, const FactGroup&) = default;
};

// One group per series, in order; each line only where the series has the figure.
std::vector<FactGroup> percentileGroups(const std::vector<PercentileSeries>& series);

struct HeldPaceText {
    QString figure;  // "0.86x: its last third's rate over its first third's"
    QString note;    // below the limit, what the timeline shows beside it; empty otherwise
    bool held = true;
};

// None when the timeline has no rate in its first or last third.
std::optional<HeldPaceText> heldPaceText(BenchmarkID benchmark, const Timeline& timeline);

}  // namespace tallyforge::app
