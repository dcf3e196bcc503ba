// tallyforge-screenshots DIR [CASE...]: renders the app's windows in fixed states into DIR as
// PNG files, on a stand-in workload table so every state is reached in moments. Each case is one
// row of the table below; a new window gets its screenshots by adding rows.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_run_history.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/screenshots/counting_span.h"
#include "app/screenshots/sample_timelines.h"
#include "app/stability_dialog.h"
#include "app/tallyforge_commands.h"
#include "app/timeline_plot_view.h"
#include "app/timeline_window.h"
#include "assets/embedded_fonts.h"
#include "cards/result_card_exporter.h"
#include "platform/clock.h"
#include "platform/runtime_directory.h"
#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "run/benchmark_store.h"
#include "run/live_power.h"
#include "run/run_conditions.h"
#include "run/system_snapshot_rows.h"
#include "ui/content_view.h"
#include "ui/dashboard_view.h"
#include "ui/qt_scheduler.h"
#include "ui/stability_watch.h"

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

// Time that runs a minute a second, so a ten-minute stability test is pictured in ten seconds.
class HastyClock final : public Clock {
public:
    WallTime now() const override { return start_ + (std::chrono::system_clock::now() - start_) * 60; }

private:
    WallTime start_ = std::chrono::system_clock::now();
};

// Loops of half a second (half a minute on the hasty clock): CPU Multi-Core holds its score
// within a little noise, Memory Stream loses a third of a percent a loop: it slows down.
WorkloadTable stabilityWorkloads() {
    WorkloadTable table = finishedWorkloads();
    auto loop = std::make_shared<std::array<int, 2>>();
    table.set(BenchmarkID::cpuFloating, [loop](const std::stop_token&) {
        QThread::msleep(500);
        const int n = (*loop)[0]++;
        const double noise[] = {0.0, 0.004, -0.003, 0.002, -0.005, 0.003, 0.001, -0.002};
        const double score = 11873.0 * (1 + noise[n % 8]);
        return outcome(score, "Multi-Core", "130.60", "M rounds/s", 0.5);
    });
    table.set(BenchmarkID::memoryStream, [loop](const std::stop_token&) {
        QThread::msleep(500);
        const int n = (*loop)[1]++;
        const double score = 2410.9 * (1 - 0.0032 * n) * (n % 2 == 0 ? 1.0 : 0.999);
        return outcome(score, "Triad", "24.11", "GB/s", 0.5);
    });
    return table;
}

// Every benchmark a little different from loop to loop, for a stability test of the whole suite.
WorkloadTable suiteStabilityWorkloads() {
    WorkloadTable finished = finishedWorkloads();
    WorkloadTable table;
    for (std::size_t i = 0; i < allBenchmarkIDs.size(); ++i) {
        const BenchmarkID id = allBenchmarkIDs[i];
        auto calls = std::make_shared<int>(0);
        table.set(id, [calls, i, base = finished[id]](const std::stop_token& stop) {
            QThread::msleep(60);
            BenchmarkOutcome result = base(stop);
            const int n = (*calls)++;
            result.score *= 1 - 0.004 * static_cast<double>((n * 7 + static_cast<int>(i) * 3) % 5);
            return result;
        });
    }
    return table;
}

const std::vector<BenchmarkID> kStabilityPair{BenchmarkID::cpuFloating, BenchmarkID::memoryStream};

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

// A CPU package drawing a steady 42.6 W, or one that only root may read.
class StandInPackage final : public PowerMeter {
public:
    explicit StandInPackage(bool readable)
        : PowerMeter(PowerMeterInfo{"intel-rapl:0", "package-0", PowerInterface::powercap,
                                    PowerRole::cpuPackage, PowerQuantity::energy, std::nullopt,
                                    "/sys/class/powercap/intel-rapl:0/energy_uj"}),
          readable_(readable) {}
    PowerReading read() const override {
        if (!readable_) return unexpected(PowerUnavailable::needsPermission);
        return static_cast<std::uint64_t>(monotonicSeconds() * 42.6e6);
    }

private:
    bool readable_;
};

enum class Power { none, steady, needsPermission };

std::unique_ptr<LivePowerMonitor> standInPower(Scheduler& scheduler, Power power) {
    if (power == Power::none) return nullptr;
    PowerMeters meters;
    meters.push_back(std::make_unique<StandInPackage>(power == Power::steady));
    return std::make_unique<LivePowerMonitor>(scheduler, std::make_unique<LivePowerGauge>(std::move(meters)));
}

// What the recorder keeps beside an ok outcome on a machine whose package drew 42.6 W.
const ResultRecord* standInRecord(BenchmarkID id) {
    static const std::map<BenchmarkID, ResultRecord> records = [] {
        std::map<BenchmarkID, ResultRecord> all;
        const WorkloadTable table = finishedWorkloads();
        for (BenchmarkID benchmark : allBenchmarkIDs) {
            const BenchmarkOutcome outcome = table[benchmark](std::stop_token{});
            ResultRecord record;
            record.power = PowerState::present;
            PassRecord pass;
            pass.status = outcome.status;
            pass.score = outcome.score;
            PassEnergy energy;
            energy.meter = StandInPackage(true).info();
            energy.status = PassEnergyStatus::measured;
            energy.seconds = outcome.duration;
            energy.meanWatts = 42.6;
            energy.joules = 42.6 * outcome.duration;
            pass.energy.push_back(energy);
            record.passes.push_back(pass);
            if (outcome.status == OutcomeStatus::ok)
                record.perWatt = scorePerWatt(outcome.score, pass.energy);
            all.emplace(benchmark, std::move(record));
        }
        return all;
    }();
    const auto found = records.find(id);
    return found == records.end() ? nullptr : &found->second;
}

// A timed loop of `milliseconds` that counts its work as a workload does, so its pass keeps a
// real timeline (a few samples) and its row offers it.
Workload countingWorkload(const BenchmarkOutcome& result, int milliseconds) {
    return [result, milliseconds](const std::stop_token&) {
        samples::countIntoBoard(milliseconds, 500);
        return result;
    };
}

struct Shot {
    const char* name;
    QSize size;
    std::function<WorkloadTable()> workloads;
    std::function<bool(BenchmarkStore&)> drive;  // brings the store into the state; false on failure
    Power power = Power::none;                   // none: a machine without power sources
    bool records = false;                        // energy figures beside the outcomes
    bool hasty = false;                          // on the hasty clock
    // What is pictured; the window when empty. A null picture fails the shot.
    std::function<QPixmap(MainWindow&)> picture = {};
};

// The window with its stability dialog open over it, composed from the two widgets' own pictures
// (a 2x window is larger than the screen, which a grab of the screen would cut).
QPixmap stabilityDialogPicture(MainWindow& window) {
    window.commands().stabilityAction()->trigger();
    StabilityDialog* dialog = nullptr;
    if (!waitUntil([&] { return (dialog = window.findChild<StabilityDialog*>()) && dialog->isVisible(); }))
        return {};
    // Centred over the window, as a window manager places a dialog of its window.
    dialog->move(window.geometry().center() - dialog->rect().center());
    settle(400);
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    const QPoint at = dialog->geometry().topLeft() - window.geometry().topLeft();
    painter.drawPixmap(at, dialog->grab());
    painter.setPen(QColor(255, 255, 255, 40));  // its frame, which a window manager would draw
    painter.drawRect(QRect(at, dialog->size()).adjusted(-1, -1, 0, 0));
    painter.end();
    dialog->reject();
    return picture;
}

const std::vector<Shot>& shots() {
    static const std::vector<Shot> table{
        {"main-idle", MainWindow::defaultSize, finishedWorkloads, [](BenchmarkStore&) { return true; },
         Power::steady},
        {"main-cpu-single-core-running", MainWindow::defaultSize, runningWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::cpuInteger);
             store.runSelected();
             settle(1300);
             return store.isRunActive();
         },
         Power::steady},
        {"main-full-run-finished", QSize(1180, 1000), finishedWorkloads,
         [](BenchmarkStore& store) {
             store.runAll();
             return waitUntil([&] { return !store.isRunActive() && store.runSummary().has_value(); });
         },
         Power::steady, true},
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
         },
         Power::needsPermission},
        // The same machine as the finished run, in a narrow window.
        {"main-narrow-power", QSize(1000, 1000), finishedWorkloads,
         [](BenchmarkStore& store) {
             store.runAll();
             if (!waitUntil([&] { return !store.isRunActive() && store.runSummary().has_value(); }))
                 return false;
             store.setSelectedID(BenchmarkID::cpuFloating);
             return true;
         },
         Power::steady, true},
        {"stability-dialog", MainWindow::defaultSize, finishedWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::cpuFloating);
             return true;
         },
         Power::none, false, false, stabilityDialogPicture},
        {"main-stability-running", QSize(1180, 900), stabilityWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::cpuFloating);
             store.runStability(kStabilityPair, stabilityPlanForMinutes(10));
             return waitUntil(
                        [&] { return store.stability() && store.stability()->completedLoops() >= 4; }) &&
                    store.isRunActive();
         },
         Power::none, false, true},
        {"main-stability-suite", QSize(1180, 1400), suiteStabilityWorkloads,
         [](BenchmarkStore& store) {
             store.runStability(std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()),
                                stabilityPlanForLoops(4));
             return waitUntil([&] { return !store.isRunActive() && store.runSummary().has_value(); }, 60000);
         },
         Power::none, false, true},
        {"main-stability-verdict", QSize(1180, 1150), stabilityWorkloads,
         [](BenchmarkStore& store) {
             store.setSelectedID(BenchmarkID::cpuFloating);
             store.runStability(kStabilityPair, stabilityPlanForMinutes(10));
             return waitUntil([&] { return !store.isRunActive() && store.runSummary().has_value(); }, 60000);
         },
         Power::none, false, true},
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

// A ten-minute stability test (on the hasty clock) kept as the app keeps it, then the History
// window with that test chosen, so its plot shows the test's loops; and the global card of its
// run, which says "Stability Test" and the verdict.
bool renderStabilityHistoryShot(const QString& path, const QString& cardPath) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr || *data == '\0' || std::getenv("TALLYFORGE_HISTORY") != nullptr) {
        std::fputs("tallyforge-screenshots: stability-history needs an XDG_DATA_HOME of its own\n", stderr);
        return false;
    }
    ui::QtScheduler scheduler;
    HastyClock clock;
    auto store =
        std::make_unique<BenchmarkStore>(scheduler, clock, stabilityWorkloads(), steadyTemperatures());
    BenchmarkStore& state = *store;
    MainWindow window(std::move(store), ui::ResultCardActions{});
    {
        AppRunHistory keeping(state, scheduler, clock, &window.content()->stabilityWatch());
        waitUntil([&] { return !state.isReadingTemperatures(); });
        state.runStability(kStabilityPair, stabilityPlanForMinutes(10));
        if (!waitUntil([&] { return !state.isRunActive() && state.runSummary().has_value(); }, 60000))
            return false;
    }  // waits for the write
    const ui::StabilityWatch& watch = window.content()->stabilityWatch();
    cards::SuiteSummaryCardView card{*state.runSummary(),
                                     state.rows(),
                                     state.totalScore(),
                                     QDateTime::currentDateTime(),
                                     cards::ResultCardHardware::fromSnapshotRows(SystemSnapshot::rows()),
                                     QLocale(QLocale::English, QLocale::UnitedStates)};
    card.stability =
        cards::SuiteStability{combinedStabilityWord(watch.verdicts()), watch.progress()->completedLoops()};
    if (!cards::ResultCardExporter::render(card).save(cardPath)) return false;

    auto& controller = HistoryWindowController::shared();
    controller.show();
    HistoryView* view = controller.window();
    view->move(40, 40);
    view->selectBenchmark(BenchmarkID::memoryStream);
    bool loaded = false;
    QObject::connect(view, &HistoryView::trendLoaded, view, [&loaded] { loaded = true; });
    if (!waitUntil([&] { return loaded && view->runList()->rowCount() >= 1; })) return false;
    loaded = false;
    view->runList()->selectRows({0});  // the newest: the test
    if (!waitUntil([&] { return loaded && view->plot()->loopsOf().has_value(); })) return false;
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

// Prints what a shot saved, or says which one failed; the failures it adds (0 or 1).
int reported(const char* name, bool saved, const QString& paths) {
    if (!saved) {
        std::fprintf(stderr, "tallyforge-screenshots: %s failed\n", name);
        return 1;
    }
    std::printf("%s\n", qPrintable(paths));
    return 0;
}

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
        failures += reported(shot.name, view->grab().save(path), path);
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
        ui::QtClock realClock;
        HastyClock hastyClock;
        Clock& clock = shot.hasty ? static_cast<Clock&>(hastyClock) : realClock;
        auto store =
            std::make_unique<BenchmarkStore>(scheduler, clock, shot.workloads(), steadyTemperatures());
        BenchmarkStore& state = *store;
        MainWindow window(std::move(store), ui::ResultCardActions{});
        window.content()->setLivePower(standInPower(scheduler, shot.power));
        if (shot.records)
            static_cast<ui::DashboardView*>(window.content()->dashboard())->setResultRecords(&standInRecord);
        window.resize(shot.size);
        window.move(40, 40);
        window.show();
        waitUntil([&] { return !state.isReadingTemperatures(); });
        settle(150);
        const bool reached = shot.drive(state);
        settle(350);
        const QString path = QDir(directory).filePath(QLatin1String(shot.name) + suffix + ".png");
        const QPixmap picture = !reached ? QPixmap() : shot.picture ? shot.picture(window) : window.grab();
        failures += reported(shot.name, !picture.isNull() && picture.save(path), path);
        state.stop();
        waitUntil([&] { return !state.isRunActive(); });
    }
    if (only.isEmpty() || only.contains(QLatin1String("timeline"))) {
        const QString path = QDir(directory).filePath(QStringLiteral("main-timeline-link") + suffix + ".png");
        failures += reported("main-timeline-link", renderTimelineLinkShot(path), path);
        failures += renderTimelineShots(directory, suffix);
    }
    if (only.isEmpty() || only.contains(QLatin1String("history"))) {
        const QString path = QDir(directory).filePath(QStringLiteral("history") + suffix + ".png");
        failures += reported("history", renderHistoryShot(path), path);
    }
    if (only.isEmpty() || only.contains(QLatin1String("stability-history"))) {
        const QString path = QDir(directory).filePath(QStringLiteral("history-stability.png"));
        const QString card = QDir(directory).filePath(QStringLiteral("card-stability-test.png"));
        failures += reported("stability-history", renderStabilityHistoryShot(path, card), path + '\n' + card);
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
