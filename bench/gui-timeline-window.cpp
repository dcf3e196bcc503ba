// The timeline window's driver (bench/timeline-window runs it): a whole suite's run with a
// realistic timeline for each of its 13 benchmarks, as the History window hands it over (its
// JSON read into the window's entries), opened in a new timeline window until the plot's first
// paint has finished; beside it, in alternating rounds, the same-sized window holding one label,
// the least any window takes to open and paint on this display. Prints one line:
//   first MS timeline MS reference MS read MS rounds N
// first: the first timeline window of the process (the main window already open, as in the
// app); the others: medians of the later rounds, `read` the part spent reading the run's JSON.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/screenshots/sample_timelines.h"
#include "app/timeline_entries.h"
#include "app/timeline_plot_view.h"
#include "app/timeline_window.h"
#include "assets/embedded_fonts.h"
#include "gui_wait.h"
#include "platform/runtime_directory.h"
#include "run/benchmark_store.h"
#include "ui/qt_scheduler.h"

using namespace tallyforge;

namespace {

// Sees a widget's paint through and says so once it has finished.
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { painted = true; }, Qt::QueuedConnection);
        return false;
    }
};

constexpr int kSlice = 1;  // milliseconds of events at a time while waiting

const QSize kSize(1120, 720);

double readMilliseconds = 0;  // of the latest openTimeline

// From the run's text to the plot's first finished paint, in milliseconds; negative on failure.
double openTimeline(const std::string& text) {
    QElapsedTimer timer;
    timer.start();
    auto entries = app::timelineEntries(text);
    if (!entries || entries->size() != 13) return -1;
    readMilliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    auto view = std::make_unique<app::TimelineView>();
    view->setWindowFlags(Qt::Window);
    view->resize(kSize);
    PaintWatch watch;
    view->plot()->installEventFilter(&watch);
    view->setRun(std::move(*entries), QStringLiteral("Run 12"), BenchmarkID::cpuFloating);
    view->show();
    if (!waitUntil([&] { return watch.painted; }, 10000, kSlice)) return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double openReference() {
    QElapsedTimer timer;
    timer.start();
    auto label = std::make_unique<QLabel>(QStringLiteral("Tallyforge"));
    label->resize(kSize);
    PaintWatch watch;
    label->installEventFilter(&watch);
    label->show();
    if (!waitUntil([&] { return watch.painted; }, 10000, kSlice)) return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // As the app does: outside a desktop session Qt gets a private runtime directory.
    const ProcessRuntimeDirectory runtime;
    QApplication application(argc, argv);
    assets::registerEmbeddedFonts();
    app::applyDarkAppearance();
    const std::string text = app::samples::suiteRunText();
    // The app opens the timeline from its main window: that window, its fonts and its style are
    // there already.
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    app::MainWindow main(
        std::make_unique<BenchmarkStore>(scheduler, clock, WorkloadTable{},
                                         [] {
                                             return TemperatureReading{std::nullopt, std::nullopt};
                                         }),
        ui::ResultCardActions{});
    main.show();
    waitUntil([] { return false; }, 600, kSlice);  // painted and settled
    const double first = openTimeline(text);
    if (first < 0 || openReference() < 0) {
        std::fprintf(stderr, "gui-timeline-window: a window was never painted\n");
        return 1;
    }
    constexpr int kRounds = 15;
    std::vector<double> timeline, reference, read;
    for (int round = 0; round < kRounds; ++round) {
        // Alternating, the order swapped every round, so neither side always goes first.
        const bool timelineFirst = round % 2 == 0;
        const double a = timelineFirst ? openTimeline(text) : openReference();
        const double b = timelineFirst ? openReference() : openTimeline(text);
        const double t = timelineFirst ? a : b;
        const double r = timelineFirst ? b : a;
        if (t < 0 || r < 0) return 1;
        timeline.push_back(t);
        read.push_back(readMilliseconds);
        reference.push_back(r);
    }
    std::printf("first %.1f timeline %.1f reference %.1f read %.1f rounds %d\n", first, median(timeline),
                median(reference), median(read), kRounds);
    return 0;
}
