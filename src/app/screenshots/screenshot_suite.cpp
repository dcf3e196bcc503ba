// tallyforge-screenshots DIR [CASE...]: renders the app's windows in fixed states into DIR as
// PNG files, on a stand-in workload table so every state is reached in moments. Each case is one
// row of the table below; a new window gets its screenshots by adding rows.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_run_history.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/screenshots/sample_timelines.h"
#include "app/timeline_plot_view.h"
#include "app/timeline_window.h"
#include "assets/embedded_fonts.h"
#include "platform/counters_board.h"
#include "platform/runtime_directory.h"
#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "run/benchmark_store.h"
#include "run/run_conditions.h"
#include "ui/content_view.h"
#include "ui/qt_scheduler.h"

namespace tallyforge::app {
namespace {

BenchmarkOutcome outcome(double score, const char* label, const char* value, const char* unit,
                         double seconds) {
    return {OutcomeStatus::ok, score, {label, value, unit}, std::nullopt, seconds, "Stand-in result."};
}

// Plausible results for every benchmark; OpenCL is skipped, as on a machine without a device.
WorkloadTable finishedWorkloads() {
    WorkloadTable table;
    const auto instant = [](const BenchmarkOutcome& result) {
        return [result](const std::stop_token&) { return result; };
    };
    table.set(BenchmarkID::cpuInteger, instant(outcome(1482.6, "Single-Core", "16.31", "M rounds/s", 15)));
    table.set(BenchmarkID::cpuFloating, instant(outcome(11873.0, "Multi-Core", "130.60", "M rounds/s", 15)));
    table.set(BenchmarkID::cpuCrypto, instant(outcome(6120.4, "Hashing", "6120.40", "MB/s", 15)));
    table.set(BenchmarkID::memoryStream, instant(outcome(2410.9, "Triad", "24.11", "GB/s", 12)));
    table.set(BenchmarkID::cineTile, instant(outcome(3088.2, "Tiles", "308.82", "tiles/s", 20)));
    table.set(BenchmarkID::metalVisual, instant(outcome(905.3, "Average", "90.53", "fps", 20)));
    table.set(BenchmarkID::metalCompute, instant(outcome(1702.5, "Compute", "170.25", "GFLOPS", 15)));
    table.set(BenchmarkID::openCLCompute,
              instant(BenchmarkOutcome::skipped("OpenCL is unavailable or no compatible device was found.")));
    table.set(BenchmarkID::rawCPUDecode, instant(outcome(1320.7, "Decode", "132.07", "MP/s", 18)));
    table.set(BenchmarkID::rawMetalDecode, instant(outcome(2240.1, "Decode", "224.01", "MP/s", 18)));
    table.set(BenchmarkID::ssdSequential, instant(outcome(1984.0, "Read", "1984.00", "MB/s", 12)));
    table.set(BenchmarkID::ssdRealSpeed, instant(outcome(1410.2, "Mixed", "1410.20", "MB/s", 10)));
    table.set(BenchmarkID::ssdRandom,
              instant(BenchmarkOutcome::failed("The scratch file could not be written.")));
    return table;
}

// A benchmark that runs until it is stopped.
WorkloadTable runningWorkloads() {
    WorkloadTable table;
    for (BenchmarkID id : allBenchmarkIDs) {
        table.set(id, [](const std::stop_token& stop) {
            while (!stop.stop_requested()) QThread::msleep(5);
            return BenchmarkOutcome::failed("Stopped.");
        });
    }
    return table;
}

TemperatureReader steadyTemperatures() {
    return [] { return TemperatureReading{54.0, 47.0}; };
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A timed loop of `milliseconds` that counts its work as a workload does, so its pass keeps a
// real timeline (a few samples) and its row offers it.
Workload countingWorkload(const BenchmarkOutcome& result, int milliseconds) {
    return [result, milliseconds](const std::stop_token&) {
        CountersBoard* board = currentCountersBoard();
        if (board == nullptr) return result;
        board->openFor(1);
        MemberCounters* slot = board->member(0);
        board->spanBeginning();
        board->spanBegan(0);
        QElapsedTimer timer;
        timer.start();
        std::int64_t items = 0;
        while (timer.elapsed() < milliseconds) {
            slot->items.store(++items, std::memory_order_relaxed);
            QThread::usleep(500);
        }
        board->spanEnded(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        return result;
    };
}

struct Shot {
    const char* name;
    QSize size;
    std::function<WorkloadTable()> workloads;
    std::function<bool(BenchmarkStore&)> drive;  // brings the store into the state; false on failure
};

const std::vector<Shot>& shots() {
    static const std::vector<Shot> table{
        {"main-idle", MainWindow::defaultSize, finishedWorkloads, [](BenchmarkStore&) { return true; }},
        {"main-cpu-single-core-running", MainWindow::defaultSize, runningWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::cpuInteger);
             store.runSelected();
             settle(1300);
             return store.isRunActive();
         }},
        {"main-full-run-finished", QSize(1180, 1000), finishedWorkloads,
         [](BenchmarkStore& store) {
             store.runAll();
             return waitUntil([&] { return !store.isRunActive() && store.runSummary().has_value(); });
         }},
        {"main-narrow", QSize(1000, 700), finishedWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::ssdRandom);
             return true;
         }},
        {"main-accuracy-mode", MainWindow::defaultSize, finishedWorkloads,
         [](BenchmarkStore& store) {
             store.setAccuracyMode(true);
             store.setSelectedID(BenchmarkID::memoryStream);
             return true;
         }},
    };
    return table;
}

// The History window over the history the environment names, after two runs of the app kept
// there as the app keeps them (after whatever scripts/screenshots kept from the runner first),
// with the two app runs selected for comparison. Only into a data directory given for it, so a
// developer's own history never gets stand-in runs.
bool renderHistoryShot(const QString& path) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr || *data == '\0' || std::getenv("TALLYFORGE_HISTORY") != nullptr) {
        std::fputs(
            "tallyforge-screenshots: history needs an XDG_DATA_HOME of its own and no TALLYFORGE_HISTORY\n",
            stderr);
        return false;
    }
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    auto store =
        std::make_unique<BenchmarkStore>(scheduler, clock, finishedWorkloads(), steadyTemperatures());
    store->setConditionsRecorder(
        std::make_unique<RunConditionsRecorder>(ConditionsProbe(), userTemporaryDirectory()));
    BenchmarkStore& state = *store;
    MainWindow window(std::move(store), ui::ResultCardActions{});
    {
        AppRunHistory keeping(state, scheduler, clock);
        waitUntil([&] { return !state.isReadingTemperatures(); });
        for (const bool accuracy : {true, false}) {
            state.setAccuracyMode(accuracy);
            state.runAll();
            if (!waitUntil([&] { return !state.isRunActive() && state.runSummary().has_value(); }, 60000))
                return false;
            settle(1100);  // a second apart, so the trend has a time axis
        }
    }  // waits for the last write
    auto& controller = HistoryWindowController::shared();
    controller.show();
    HistoryView* view = controller.window();
    view->move(40, 40);  // at the size it opens with
    bool loaded = false;
    QObject::connect(view, &HistoryView::trendLoaded, view, [&loaded] { loaded = true; });
    if (!waitUntil([&] { return loaded && view->runList()->rowCount() >= 2; })) return false;
    bool compared = false;
    QObject::connect(view, &HistoryView::comparisonShown, view, [&compared] { compared = true; });
    view->runList()->selectRows({0, 1});
    if (!waitUntil([&] { return compared; })) return false;
    settle(350);
    const bool saved = view->grab().save(path);
    view->close();
    return saved;
}

// The main window after a run whose CPU results kept timelines: their rows offer "Timeline".
bool renderTimelineLinkShot(const QString& path) {
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    WorkloadTable workloads = finishedWorkloads();
    workloads.set(BenchmarkID::cpuInteger,
                  countingWorkload(outcome(1482.6, "Single-Core", "16.31", "M rounds/s", 15), 600));
    workloads.set(BenchmarkID::cpuFloating,
                  countingWorkload(outcome(11873.0, "Multi-Core", "130.60", "M rounds/s", 15), 600));
    auto store =
        std::make_unique<BenchmarkStore>(scheduler, clock, std::move(workloads), steadyTemperatures());
    store->setConditionsRecorder(
        std::make_unique<RunConditionsRecorder>(ConditionsProbe(), userTemporaryDirectory()));
    BenchmarkStore& state = *store;
    MainWindow window(std::move(store), ui::ResultCardActions{});
    window.resize(MainWindow::defaultSize);
    window.move(40, 40);
    window.show();
    waitUntil([&] { return !state.isReadingTemperatures(); });
    state.runAll();
    if (!waitUntil([&] { return !state.isRunActive() && state.runSummary().has_value(); }, 60000))
        return false;
    state.setSelectedID(BenchmarkID::cpuFloating);
    settle(350);
    return window.grab().save(path);
}

// The timeline window over a whole suite's realistic timelines, one picture per benchmark of
// interest: CPU Multi-Core slowed by another process (a sample chosen, its rule drawn), SSD
// Random's latencies, GPU Visual Tour's frames without a rate, RAW Metal Decode's GPU sensor
// ending mid-run.
struct TimelineShot {
    const char* name;
    BenchmarkID id;
    int stepsBack;  // samples back from the newest for the rule; < 0: none chosen
};

int renderTimelineShots(const QString& directory, const QString& suffix) {
    static const TimelineShot table[] = {
        {"timeline-cpu-multi-core", BenchmarkID::cpuFloating, 24},
        {"timeline-ssd-random", BenchmarkID::ssdRandom, -1},
        {"timeline-gpu-visual-tour", BenchmarkID::metalVisual, -1},
        {"timeline-raw-metal-decode", BenchmarkID::rawMetalDecode, -1},
    };
    auto& controller = TimelineWindowController::shared();
    int failures = 0;
    for (const TimelineShot& shot : table) {
        controller.show(samples::suiteTimelines(), QStringLiteral("Run 12, 2027-01-02 05:40:00 UTC"),
                        shot.id);
        TimelineView* view = controller.window();
        view->move(40, 40);
        settle(300);
        if (shot.stepsBack >= 0) {
            view->plot()->setFocus();
            QTest::keyClick(view->plot(), Qt::Key_End);
            for (int i = 0; i < shot.stepsBack; ++i) QTest::keyClick(view->plot(), Qt::Key_Left);
        }
        settle(200);
        const QString path = QDir(directory).filePath(QLatin1String(shot.name) + suffix + ".png");
        if (view->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "tallyforge-screenshots: %s failed\n", shot.name);
            ++failures;
        }
        view->close();
    }
    return failures;
}

int renderShots(const QString& directory, const QStringList& only) {
    // Under QT_SCALE_FACTOR=2 the pictures are named NAME@2x.png, beside the 1x ones.
    const QString suffix = qApp->devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "tallyforge-screenshots: cannot create %s\n", qPrintable(directory));
        return 1;
    }
    int failures = 0;
    for (const Shot& shot : shots()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(shot.name))) continue;
        ui::QtScheduler scheduler;
        ui::QtClock clock;
        auto store =
            std::make_unique<BenchmarkStore>(scheduler, clock, shot.workloads(), steadyTemperatures());
        BenchmarkStore& state = *store;
        MainWindow window(std::move(store), ui::ResultCardActions{});
        window.resize(shot.size);
        window.move(40, 40);
        window.show();
        waitUntil([&] { return !state.isReadingTemperatures(); });
        settle(150);
        const bool reached = shot.drive(state);
        settle(350);
        const QString path = QDir(directory).filePath(QLatin1String(shot.name) + suffix + ".png");
        if (!reached || !window.grab().save(path)) {
            std::fprintf(stderr, "tallyforge-screenshots: %s failed\n", shot.name);
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        state.stop();
        waitUntil([&] { return !state.isRunActive(); });
    }
    if (only.isEmpty() || only.contains(QLatin1String("timeline"))) {
        const QString path = QDir(directory).filePath(QStringLiteral("main-timeline-link") + suffix + ".png");
        if (renderTimelineLinkShot(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "tallyforge-screenshots: main-timeline-link failed\n");
            ++failures;
        }
        failures += renderTimelineShots(directory, suffix);
    }
    if (only.isEmpty() || only.contains(QLatin1String("history"))) {
        const QString path = QDir(directory).filePath(QStringLiteral("history") + suffix + ".png");
        if (renderHistoryShot(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "tallyforge-screenshots: history failed\n");
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tallyforge::app

int main(int argc, char** argv) {
    // As the app does: outside a desktop session Qt gets a private runtime directory, not a
    // warning and a directory of its own left in /tmp.
    const tallyforge::ProcessRuntimeDirectory runtime;
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: tallyforge-screenshots DIR [CASE...]\n", stderr);
        return 2;
    }
    tallyforge::assets::registerEmbeddedFonts();
    tallyforge::app::applyDarkAppearance();
    return tallyforge::app::renderShots(arguments.front(), arguments.mid(1));
}
