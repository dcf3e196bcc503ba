/*
 * Builds the desktop app, runs its event loop and takes it down in a fixed order. runTallyforgeApp
 * deals with the modes that need no window, sets up Qt, claims the single instance, then creates
 * the store, moves it into the main window and connects commands, history and quitting to them.
 * Many callbacks hold references to that function's local variables, so the order of declarations
 * and of the resets after exec() matters. With the probe option, TestProbe watches the same window
 * and store, prints what they show to standard output and carries out commands from standard
 * input.
 */
#include "app/tallyforge_app.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "app/about_window.h"
#include "app/app_run_history.h"
#include "app/command_q_monitor.h"
#include "app/donation_actions.h"
#include "app/gpu_name_query.h"
#include "app/help_window.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/main_window_placement.h"
#include "app/quit_on_signal.h"
#include "app/single_instance.h"
#include "app/tallyforge_commands.h"
#include "assets/app_icon.h"
#include "assets/embedded_fonts.h"
#include "platform/runtime_directory.h"
#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "run/benchmark_store.h"
#include "run/live_power.h"
#include "run/production_workloads.h"
#include "run/run_conditions.h"
#include "run/system_snapshot_rows.h"
#include "run/temperature_reader.h"
#include "ui/content_view.h"
#include "ui/control_button.h"
#include "ui/power_texts.h"
#include "ui/qt_scheduler.h"
#include "ui/result_card_saving.h"
#include "ui/sidebar_view.h"
#include "ui/test_row.h"
#include "windows/window_presenter.h"

namespace tallyforge::app {
namespace {

// These words go into the probe's row lines, so a test that reads those lines depends on them.
// With no default case, a compiler can warn when a new kind is left out; the "?" is for a value
// outside the listed ones.
const char* statusKindName(ui::RowStatusKind kind) {
    switch (kind) {
        case ui::RowStatusKind::duration:
            return "idle";
        case ui::RowStatusKind::spinner:
            return "running";
        case ui::RowStatusKind::score:
            return "done";
        case ui::RowStatusKind::skipped:
            return "skipped";
        case ui::RowStatusKind::failed:
            return "failed";
    }
    return "?";
}

// The flush matters when standard output is a pipe: it is then fully buffered, and a test waiting
// for an answer would not see the line until the buffer filled.
void probeLine(const QString& line) {
    std::fputs(("probe: " + line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The test probe: reports what the window shows, read back from its widgets, and the store's log
// lines ("probe: log [12:00:00] Run stopped"). It takes commands from standard input, one a
// line, each answered "probe: done ..." or "probe: cannot ...", so a test can drive the app
// where the window system offers no input injection (a headless Wayland compositor):
//   click NAME     clicks the main window's button with that object name;
//   trigger TEXT   triggers the menu item with that text;
//   close TITLE    closes the shown top-level window with that title as the window system would;
//   windows        reports every shown top-level window's frame, minimum and screen area.
class TestProbe final : public QObject {
public:
    // Keeps references to the window and the timer, so both must outlive the probe. The timer need
    // not be running yet; it is first read after the first paint.
    TestProbe(MainWindow& window, const QElapsedTimer& sinceExec)
        : window_(window), sinceExec_(sinceExec), input_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this, [this] { readCommands(); });
        window_.content()->installEventFilter(this);
        BenchmarkStore& store = window_.content()->store();
        token_ = store.addObserver([this](StoreChange change) {
            if (change == StoreChange::rows) reportRows();
            if (change == StoreChange::runActive)
                probeLine(window_.content()->store().isRunActive() ? "run active" : "run idle");
            // Only the last line is printed, so each log notice is taken to mean one line added at
            // the end.
            if (change == StoreChange::log)
                probeLine("log " + QString::fromStdString(window_.content()->store().logLines().back()));
        });
        // "probe: power Unavailable", "probe: power 41.2 W": each change of the dashboard's power.
        if (LivePowerMonitor* power = window_.content()->livePower()) {
            // The monitor is optional; without one powerToken_ stays 0 and the destructor leaves
            // it alone.
            powerToken_ = power->addObserver([power] {
                probeLine("power " + QString::fromStdString(ui::livePowerText(power->current())));
            });
        }
    }
    // The store's observer captures this object, so it is removed while the window and its store
    // still exist. That is why the probe is reset before the window.
    ~TestProbe() override {
        window_.content()->store().removeObserver(token_);
        if (LivePowerMonitor* power = window_.content()->livePower()) power->removeObserver(powerToken_);
    }
    TestProbe(const TestProbe&) = delete;
    TestProbe& operator=(const TestProbe&) = delete;

protected:
    // Acts on the first paint alone and passes each event on, so the content paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint) {
            // Set before the timer fires, so another paint in between does not queue a second
            // report.
            painted_ = true;
            // After this paint has been flushed to the screen.
            QTimer::singleShot(0, this, [this] {
                // Runs from the event loop, hence after the timer was started, even if show() has
                // already painted. Nanoseconds become milliseconds with one decimal: 183400000
                // gives "painted 183.4 ms".
                probeLine(QStringLiteral("painted %1 ms").arg(sinceExec_.nsecsElapsed() / 1e6, 0, 'f', 1));
                probeLine(QStringLiteral("process %1").arg(QCoreApplication::applicationPid()));
                probeLine(QStringLiteral("window %1 %2 on %3")
                              .arg(window_.width())
                              .arg(window_.height())
                              .arg(QGuiApplication::platformName()));
                for (const SystemSnapshot::Row& row : SystemSnapshot::rows())
                    probeLine(QStringLiteral("machine %1: %2")
                                  .arg(QString::fromStdString(row.label), QString::fromStdString(row.value)));
                reportPositions();
                reportRows();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Input arrives in pieces that need not match lines. If one read brings "click a" and the next
    // "b\nwin", the command "click ab" runs and "win" stays in pending_ until its newline comes.
    void readCommands() {
        char buffer[512];
        // One read for each activation: a second could block the user interface when no more input
        // is waiting. The notifier fires again if bytes are left over.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            // A descriptor at its end stays readable, so an enabled notifier would fire without
            // pause and keep the event loop busy.
            input_.setEnabled(false);  // end of input (or none to read)
            return;
        }
        // Bytes are collected and only whole lines decoded, so a UTF-8 character split between two
        // reads survives.
        pending_.append(buffer, n);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            // Taken out before the command runs, so the line cannot run twice if the command
            // starts an event loop that leads back here.
            pending_.remove(0, end + 1);
            if (!line.isEmpty()) probeLine((perform(line) ? "done " : "cannot ") + line);
        }
    }
    // Carries out one command; false becomes the "cannot" answer, for an unknown verb as for a
    // target that is absent or disabled. The target is all that follows the first space: "close
    // Stability Test" splits into "close" and "Stability Test".
    bool perform(const QString& line) {
        const QString verb = line.section(' ', 0, 0);
        const QString target = line.section(' ', 1);
        if (verb == QLatin1String("click")) {
            // The search goes through all descendants, so it also finds buttons in dialogs whose
            // parent is the main window.
            auto* button = window_.findChild<QAbstractButton*>(target);
            if (button == nullptr || !button->isEnabled()) return false;
            button->click();
            return true;
        }
        if (verb == QLatin1String("trigger")) {
            for (QAction* action : window_.menuBar()->findChildren<QAction*>()) {
                // The text is compared as stored: a "&" that marks a mnemonic has to be in the
                // command as well. A disabled item is passed over, so a later enabled one with the
                // same text can still match.
                if (action->text() != target || !action->isEnabled()) continue;
                action->trigger();
                return true;
            }
            return false;
        }
        if (verb == QLatin1String("windows")) {
            // "top-level TITLE|frame x y w h|minimum w h|available x y w h", one a shown window.
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                // Untitled windows, such as popups, are left out because a test could not name
                // them.
                if (!shown->isVisible() || shown->windowTitle().isEmpty()) continue;
                const QRect frame = shown->frameGeometry();
                // A window without a screen reports four zeros for the area.
                const QRect available = shown->screen() ? shown->screen()->availableGeometry() : QRect();
                probeLine(QStringLiteral("top-level %1|%2 %3 %4 %5|%6 %7|%8 %9 %10 %11")
                              .arg(shown->windowTitle())
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(shown->minimumWidth())
                              .arg(shown->minimumHeight())
                              .arg(available.x())
                              .arg(available.y())
                              .arg(available.width())
                              .arg(available.height()));
            }
            return true;
        }
        if (verb == QLatin1String("close")) {
            for (QWindow* shown : QGuiApplication::topLevelWindows()) {
                if (!shown->isVisible() || shown->title() != target) continue;
                // Queued, so the answer goes out before the window (perhaps the last) is gone.
                QTimer::singleShot(0, shown, [shown] { shown->close(); });
                // "done" here means the close is queued, not finished; the window can still refuse
                // it.
                return true;
            }
            return false;
        }
        return false;
    }

    // Gives the centre of each named button in global coordinates, so a test can aim pointer input
    // at it. The positions are those at the first paint; later moves are not reported.
    void reportPositions() {
        for (QWidget* widget : window_.findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (!(name.startsWith("row.") || name.startsWith("sidebar") || name.startsWith("header") ||
                  name == "accuracySwitch"))
                continue;
            // The name prefixes can also match widgets that are not buttons.
            if (!qobject_cast<QAbstractButton*>(widget)) continue;
            // For a button 100 by 40 at global (200, 300) the local centre is (49, 19), so the
            // line ends in "249 319".
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            probeLine(QStringLiteral("widget %1 %2 %3").arg(name).arg(centre.x()).arg(centre.y()));
        }
    }
    // Called for each rows notice but prints only what differs from the last report, so one
    // changed row gives one line.
    void reportRows() {
        for (BenchmarkID id : allBenchmarkIDs) {
            const ui::TestRow* row = window_.content()->sidebar()->row(id);
            if (!row) continue;
            // Filling all three places in one call keeps a "%1" inside a status text from being
            // taken for a place. An empty text leaves a space at the end, which trimmed() removes.
            const QString line = QStringLiteral("row %1 %2 %3")
                                     .arg(QString::fromUtf8(rawValue(id).data()),
                                          statusKindName(row->status().kind), row->status().text)
                                     .trimmed();
            // The first lookup creates an empty string, and a line is never empty, so each row is
            // reported at least once.
            QString& last = reported_[id];
            if (line == last) continue;
            last = line;
            probeLine(line);
        }
    }

    MainWindow& window_;
    const QElapsedTimer& sinceExec_;
    int token_ = 0;
    int powerToken_ = 0;
    bool painted_ = false;
    // The last line printed for each benchmark, which reportRows compares against.
    std::map<BenchmarkID, QString> reported_;
    QSocketNotifier input_;
    QByteArray pending_;
};

}  // namespace

// An empty result means an unusable number of seconds; arguments it does not know are ignored.
// "--test-target-seconds=0.5" gives 0.5, while "=0", "=abc" and "=nan" are refused. If the option
// is repeated, the last value holds.
std::optional<AppOptions> parseAppOptions(const QStringList& arguments) {
    AppOptions options;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--test-probe")) {
            options.testProbe = true;
        } else if (argument.startsWith(QLatin1String("--test-target-seconds="))) {
            bool ok = false;
            const double seconds = argument.section('=', 1).toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds <= 0) return std::nullopt;
            options.testTargetSeconds = seconds;
        }
    }
    return options;
}

WorkloadTable appWorkloads(const AppOptions& options) {
    return productionWorkloads({.targetSeconds = options.testTargetSeconds});
}

// Returns 0 after printing the version or finding another instance, 2 for a bad option, and
// otherwise the event loop's status.
int runTallyforgeApp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Answered before QApplication exists, so it works without a display.
        if (std::string_view(argv[i]) == "--version") {
            std::printf("Tallyforge %s\n", TALLYFORGE_VERSION);
            return 0;
        }
    }
    if (argc == 2 && std::string_view(argv[1]) == kGPUNameArgument) return printGPUName();
    // Outlives the application, which looks the runtime directory up as it starts.
    const ProcessRuntimeDirectory runtime;
    // Started first, so the child names the GPU while this process sets up Qt.
    nameGPUFromChildProcess();
    QApplication application(argc, argv);
    // Both names must be set before the QSettings below is created: they decide its file, and the
    // single-instance key is derived from that file's name.
    QApplication::setOrganizationName(QStringLiteral("Tallyforge"));
    QApplication::setApplicationName(QStringLiteral("Tallyforge"));
    QApplication::setWindowIcon(assets::appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(TALLYFORGE_APP_ID));
    QApplication::setQuitOnLastWindowClosed(true);
    const auto options = parseAppOptions(QApplication::arguments().mid(1));
    if (!options) {
        std::fputs("tallyforge: --test-target-seconds needs a positive number of seconds\n", stderr);
        return 2;
    }
    // Not fatal: the app goes on without the embedded fonts.
    if (!assets::registerEmbeddedFonts())
        std::fputs("tallyforge: the embedded fonts could not be loaded\n", stderr);
    applyDarkAppearance();

    // Declared in this order so they go in reverse: the window (and with it the store) first,
    // the scheduler the store posts to last.
    ui::QtScheduler scheduler;
    ui::QtClock clock;
    QSettings settings;
    // One app per configuration: a second start brings the first to the front instead.
    QString instanceMessage;
    bool anotherRunning = false;
    // Declared before the window, so the lock is released only after the window and its store are
    // gone; a new start cannot claim it while a pass is still ending.
    const auto instance = SingleInstance::claim(settings.fileName(), instanceMessage, anotherRunning);
    if (!instanceMessage.isEmpty())
        std::fprintf(stderr, "tallyforge: %s\n", instanceMessage.toUtf8().constData());
    // An empty `instance` is not enough to decide: it is also empty when the lock could not be
    // used, and then the app carries on without one.
    if (anotherRunning) {
        if (options->testProbe) probeLine(QStringLiteral("another instance is running"));
        return 0;
    }
    // Wayland does not let an application place its own top-level windows.
    const bool canPlaceWindows = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    MainWindowConfigurator configurator(settings, scheduler, canPlaceWindows);

    // The benchmark windows open clear of the main window's sidebar (Stop, Selected, Accuracy).
    MainWindow* mainWindow = nullptr;
    windows::WindowPresenterOptions presenterOptions;
    // Captures the variable, not its value: the presenter is built before the window exists and
    // looks the pointer up at each call. No area is given while the window is absent, hidden or
    // minimized.
    presenterOptions.mainWindow = [&mainWindow]() -> std::optional<windows::MainWindowArea> {
        if (mainWindow == nullptr || !mainWindow->isVisible() || mainWindow->isMinimized())
            return std::nullopt;
        const QWidget* sidebar = mainWindow->content()->sidebar();
        // The sidebar's own position is relative to its parent, so it is mapped to global
        // coordinates to match the two window rectangles.
        return windows::MainWindowArea{mainWindow->frameGeometry(), mainWindow->geometry(),
                                       QRect(sidebar->mapToGlobal(QPoint(0, 0)), sidebar->size())};
    };
    auto store =
        std::make_unique<BenchmarkStore>(scheduler, clock, appWorkloads(*options), systemTemperatureReader(),
                                         windows::makeWindowPresenter(std::move(presenterOptions)));
    store->setConditionsRecorder(machineConditionsRecorder("the app"));
    ui::ResultCardSavingOptions cardOptions;
    // The raw pointer stays good after the store is moved into the window: the move hands over
    // ownership, and the object keeps its address.
    cardOptions.conditions = [recorded = store.get()] { return recorded->conditions(); };
    cardOptions.stability = [&mainWindow]() -> const ui::StabilityWatch* {
        return mainWindow != nullptr ? &mainWindow->content()->stabilityWatch() : nullptr;
    };
    auto window =
        std::make_unique<MainWindow>(std::move(store), ui::makeResultCardActions(std::move(cardOptions)));
    mainWindow = window.get();
    window->content()->setLivePower(
        std::make_unique<LivePowerMonitor>(scheduler, std::make_unique<LivePowerGauge>("/")));

    // Shared by the Quit command, the monitor and signalQuit, so each of these ways out closes the
    // windows before the loop ends.
    const auto quit = [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    window->commands().quit = quit;
    window->commands().showAbout = [] { TallyforgeAboutWindowController::shared().show(); };
    window->commands().showHelp = [] { TallyforgeHelpWindowController::shared().show(); };
    window->commands().showHistory = [] { HistoryWindowController::shared().show(); };
    if (donationsOffered()) {
        TallyforgeAboutWindowController::shared().setDonationActions(&donateWithPayPal,
                                                                     &shareDonationLinkByEmail);
        TallyforgeHelpWindowController::shared().setDonationActions(&donateWithPayPal,
                                                                    &shareDonationLinkByEmail);
    }
    auto monitor = std::make_unique<CommandQMonitor>(quit);
    QuitOnSignal signalQuit(quit);
    // Removes the monitor while the application object still exists. The captured reference is
    // good here because the signal comes before this function returns.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&monitor] { monitor.reset(); });

    configurator.attach(window.get());
    // Every completed run kept; gone before the window, so its last write ends first.
    auto runHistory = std::make_unique<AppRunHistory>(window->content()->store(), scheduler, clock,
                                                      &window->content()->stabilityWatch());
    runHistory->setOnKept([] { HistoryWindowController::shared().runKept(); });
    if (instance) {
        // `instance` outlives the window, hence the check for an empty pointer. The window is
        // restored first because raise() alone does not bring back a minimized one;
        // activateWindow() then asks for the focus. The answer to the other start is sent after
        // this returns.
        instance->setRaise([&window, probing = options->testProbe] {
            if (!window) return;
            if (window->isMinimized()) window->showNormal();
            window->show();
            window->raise();
            window->activateWindow();
            if (probing) probeLine(QStringLiteral("raised by another start"));
        });
    }
    // Declared before the probe, which refers to it until it is destroyed.
    QElapsedTimer sinceExec;
    std::unique_ptr<TestProbe> probe;
    // Created before show() so that its event filter is in place for the first paint.
    if (options->testProbe) probe = std::make_unique<TestProbe>(*window, sinceExec);
    window->show();
    sinceExec.start();
    const int status = QApplication::exec();
    // Teardown starts with the probe, which must leave the store's observers while the store
    // exists.
    probe.reset();
    // Cleared before the window goes, so the presenter and the result card callbacks see no window
    // instead of one being destroyed.
    mainWindow = nullptr;
    runHistory.reset();
    window.reset();  // stops the store and waits for the pass in flight to see its stop
    // Printed after the window is gone, so a test that reads this line knows the store has
    // stopped.
    if (options->testProbe) probeLine(QStringLiteral("ended with status %1").arg(status));
    return status;
}

}  // namespace tallyforge::app
