#pragma once

// Where the timeline window opens from: a finished row of the main window (its link, a double
// click or its context menu) shows this session's latest results, that benchmark chosen.

#include "model/benchmark_id.h"

namespace tallyforge {
class BenchmarkStore;
}

namespace tallyforge::ui {
class ContentView;
}

namespace tallyforge::app {

// Connects every row of `content`'s sidebar to the timeline window.
void openTimelinesFromRows(ui::ContentView& content);

// Shows the store's latest results that kept a timeline, `id` chosen.
void showSessionTimeline(const BenchmarkStore& store, BenchmarkID id);

}  // namespace tallyforge::app
