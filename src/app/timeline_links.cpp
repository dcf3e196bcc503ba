/*
 * Connects the sidebar's rows to the shared timeline window. The recorder's results are read when
 * a row asks for them, so the window also gets results that came in after the connection was made.
 */
#include "app/timeline_links.h"

#include "app/timeline_entries.h"
#include "app/timeline_window.h"
#include "run/benchmark_store.h"
#include "ui/content_view.h"
#include "ui/sidebar_view.h"
#include "ui/test_row.h"

namespace tallyforge::app {

void openTimelinesFromRows(ui::ContentView& content) {
    const BenchmarkStore& store = content.store();
    for (const BenchmarkID id : allBenchmarkIDs) {
        ui::TestRow* row = content.sidebar()->row(id);
        if (row == nullptr) continue;
        // The lambda keeps a reference to the store, which must therefore outlive the rows. With
        // the row as context, the connection ends when the row is destroyed.
        QObject::connect(row, &ui::TestRow::timelineRequested, row,
                         [&store](BenchmarkID chosen) { showSessionTimeline(store, chosen); });
    }
}

void showSessionTimeline(const BenchmarkStore& store, BenchmarkID id) {
    const RunConditionsRecorder* recorder = store.conditions();
    // Without a recorder there are no results to read, and the window is not opened.
    if (recorder == nullptr) return;
    TimelineWindowController::shared().show(timelineEntries(recorder->results()),
                                            QStringLiteral("The latest results of this session"), id);
}

}  // namespace tallyforge::app
