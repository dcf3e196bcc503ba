// tallyforge-cli: the headless runner. It drives the same BenchmarkStore as the desktop app, on
// its own event loop, for servers, scripts and CI.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/card_command.h"
#include "cli/card_output.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/compare_command.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/injected_fault_option.h"
#include "cli/output_paths.h"
#include "cli/percentiles_text.h"
#include "cli/printable.h"
#include "cli/repeat_run.h"
#include "cli/run_keeping.h"
#include "cli/signal_watch.h"
#include "cli/stability_report.h"
#include "platform/event_loop.h"
#include "platform/process_census.h"
#include "platform/temp_directory.h"
#include "probes/conditions_probe.h"
#include "run/benchmark_store.h"
#include "run/conditions_json.h"
#include "run/production_workloads.h"
#include "run/run_report.h"
#include "run/stability_json.h"
#include "run/system_snapshot_rows.h"
#if TALLYFORGE_CLI_WINDOWS
#include "cli/window_mode.h"
#endif

namespace tallyforge::cli {
namespace {

int runBenchmarks(const RunCommand& command) {
    // First, before the store starts any thread, so no thread but the watcher sees the signals.
    std::optional<SignalWatch> signals;
    EventLoop loop;
    bool interrupted = false;
    std::optional<BenchmarkStore> store;
    signals.emplace([&loop, &interrupted, &store](int) {
        loop.post([&] {
            if (interrupted) return;  // one stop is enough; the run is unwinding
            interrupted = true;
            store->stop();
        });
    });

    // Checked before anything runs, so a bad path costs seconds, not a finished run's results.
    if (command.jsonPath) {
        if (const auto problem = outputPathProblem(*command.jsonPath, OutputKind::file)) {
            std::cerr << "tallyforge-cli: cannot write " << printable(*command.jsonPath) << ": " << *problem
                      << "\n";
            return kBadInput;
        }
    }
    // The test seam; it acts only inside stability loops.
    const auto fault = parseInjectedFault(std::getenv(injectedFaultVariable));
    if (!fault) {
        std::cerr << "tallyforge-cli: " << fault.error() << "\n";
        return kBadInput;
    }
    ProductionOptions production;
    production.fault = *fault;
    const std::vector<BenchmarkID> ids =
        command.all ? std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()) : command.ids;
    // GPU Visual Tour: in its window where a display can be reached, else off screen. The
    // display is opened only for a run that includes the tour, and before the cards are
    // prepared: both share one Qt application, made on the platform the first of them asks for.
    std::unique_ptr<BenchmarkWindowPresenter> presenter;
#if TALLYFORGE_CLI_WINDOWS
    std::unique_ptr<WindowMode> windows;
    const bool tour = std::find(ids.begin(), ids.end(), BenchmarkID::metalVisual) != ids.end();
    if (tour && !command.offscreen) windows = startWindowMode(loop);
    if (windows) presenter = windows->takePresenter();
#endif
    std::unique_ptr<CardOutput> cards;
    if (command.cardsDirectory) {
        // Created when missing, and probed with a real file, before anything runs.
        auto prepared = CardOutput::prepare(*command.cardsDirectory);
        if (!prepared) {
            std::cerr << "tallyforge-cli: " << printable(prepared.error()) << "\n";
            return kBadInput;
        }
        cards = std::move(*prepared);
    }
    const bool jsonToStandardOutput = command.jsonPath && *command.jsonPath == "-";
    std::ostream& out = jsonToStandardOutput ? std::cerr : std::cout;
    const bool sceneOffscreen = presenter == nullptr;
    store.emplace(loop, loop, productionWorkloads(production), systemTemperatureReader(),
                  std::move(presenter));
    store->setConditionsRecorder(machineConditionsRecorder("the runner"));
    out << printable(store->logLines().back()) << std::endl;
    if (command.stability && production.fault) out << injectedFaultNotice(*production.fault) << std::endl;
    std::optional<RepeatTally> tally;
    if (command.repeat > 1) tally.emplace(ids, command.repeat);
    TimerHandle settleTimer;
    RunKeeping keeping(!command.noHistory, command.history);
    StabilityTally stability;
    const auto stabilityVerdictsNow = [&] {
        const auto& summary = store->runSummary();
        return stabilityVerdicts(*store->stability(),
                                 store->stability()->conditions(summary ? summary->peakCPU : std::nullopt,
                                                                summary ? summary->peakGPU : std::nullopt));
    };
    const auto makeReport = [&] {
        auto report = resultsJSON(store->rows(), ids, store->runSummary(), store->totalScore(),
                                  snapshotMachineRows(), sceneOffscreen);
        addConditions(report, *store->conditions(), ids);
        if (command.stability && store->stability())
            addStability(report, *store->stability(), stabilityVerdictsNow());
        return report;
    };
    const auto keepRun = [&] {
        auto report = makeReport();
        if (const auto written =
                keeping.runFinished(report, loop.now(), command.accuracy, command.stability.has_value())) {
            if (written->failed) {
                std::cerr << "tallyforge-cli: " << printable(written->line) << std::endl;
            } else {
                out << printable(written->line) << std::endl;
            }
        }
    };
    const auto startRun = [&] {
        keeping.runStarted(loop.now());
        if (command.stability) {
            store->runStability(ids, command.stability->loops
                                         ? stabilityPlanForLoops(*command.stability->loops)
                                         : stabilityPlanForMinutes(
                                               command.stability->minutes.value_or(defaultStabilityMinutes)));
        } else if (command.all) {
            store->runAll();
        } else {
            store->runBenchmarks(ids);
        }
    };
    // Between soak runs: once the temperature reading the run's end started has finished (its
    // thread is gone), the process is measured and the next run starts.
    std::function<void()> afterRun = [&] {
        if (store->isReadingTemperatures()) {
            settleTimer = loop.startOneShotTimer(std::chrono::milliseconds(20), [&] { afterRun(); });
            return;
        }
        if (!interrupted) {
            tally->addRun(store->rows(), store->runSummary(), takeProcessCensus());
            out << tally->lastRunLine() << std::endl;
        }
        if (interrupted || tally->runs() >= command.repeat) {
            loop.quit();
        } else {
            startRun();
        }
    };
    store->addObserver([&](StoreChange change) {
        if (change == StoreChange::log) out << printable(store->logLines().back()) << std::endl;
        if (change == StoreChange::stability && store->stability()) {
            for (const auto& line : stability.newLoops(*store->stability()))
                out << printable(line) << std::endl;
        }
        if (change == StoreChange::runActive && !store->isRunActive()) {
            // A completed run has its summary; a stopped one has none and is not kept. Kept as
            // the next step, once the run's last log line ("Ready") is out.
            const bool completed = store->runSummary().has_value();
            loop.post([&, completed] {
                if (completed) keepRun();
                if (tally) {
                    afterRun();
                } else {
                    loop.quit();
                }
            });
        }
    });
    store->setAccuracyMode(command.accuracy);
    startRun();
    loop.run();

    const RunPower power = runPowerOf(*store->conditions(), ids);
    out << "\n"
        << outcomeTable(store->rows(), ids, sceneOffscreen, passScoresOf(*store->conditions(), ids),
                        heldPacesOf(*store->conditions(), ids), power)
        << powerText(power)
        << printable(percentilesText(percentilesOf(*store->conditions(), ids)), LineBreaks::kept)
        << printable(notesText(*store->conditions(), store->rows(), ids), LineBreaks::kept) << "\n"
        << temperatureText(store->temperatureSnapshot()) << "\n"
        << summaryText(store->runSummary(), store->totalScore()) << std::flush;

    int status = interrupted ? kInterrupted : kSucceeded;
    if (command.stability && store->stability()) {
        // Also after Ctrl-C: the loops that ran are judged, though the run is not kept.
        const auto verdicts = stabilityVerdictsNow();
        out << "\n"
            << printable(stabilityReportText(*store->stability(), verdicts), LineBreaks::kept) << std::flush;
        if (!interrupted) status = stabilityExitStatus(combinedStabilityWord(verdicts));
    }
    if (tally) {
        out << "\n" << tally->report() << std::flush;
        if (!interrupted && !tally->processSteady()) {
            std::cerr << "tallyforge-cli: open descriptors, threads or driver objects changed between runs\n";
            status = kFailed;
        }
    }
    auto report = makeReport();
    if (store->runSummary()) keeping.addLastFacts(report);
    if (status == kSucceeded && keeping.anyFailed())
        status = kFailed;  // the run is in its rescue file, not the history
    if (command.jsonPath) {
        const std::string text = report.dump(2) + "\n";
        if (jsonToStandardOutput) {
            std::cout << text << std::flush;
        } else if (const auto problem = writeFileAtomically(*command.jsonPath, text)) {
            std::cerr << "tallyforge-cli: cannot write " << printable(*command.jsonPath) << ": " << *problem
                      << "\n";
            status = kFailed;
        }
    }
    if (cards) {
        const auto written = cards->write({store->rows(), ids, store->runSummary(), store->totalScore(),
                                           store->temperatureSnapshot(), report});
        if (written) {
            for (const auto& path : *written) out << "Saved " << printable(path) << "\n";
            out << std::flush;
        } else {
            std::cerr << "tallyforge-cli: " << printable(written.error()) << "\n";
            status = kFailed;
        }
    }
    store.reset();  // joins the store's threads while the loop still exists
    signals.reset();
    return status;
}

}  // namespace
}  // namespace tallyforge::cli

int main(int argc, char** argv) {
    using namespace tallyforge::cli;
    if (argc > 1 && std::string(argv[1]) == "history") {
        return runHistoryCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    }
    if (argc > 1 && std::string(argv[1]) == "compare") {
        return runCompare(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    }
    const auto parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::cerr << "tallyforge-cli: " << parsed.error() << "\n\n" << usageText();
        return kBadInput;
    }
    if (std::holds_alternative<HelpCommand>(*parsed)) {
        std::cout << usageText();
        return kSucceeded;
    }
    if (std::holds_alternative<ListCommand>(*parsed)) {
        std::cout << listText();
        return kSucceeded;
    }
    if (const auto* card = std::get_if<CardCommand>(&*parsed)) {
        return printCardData(card->path, std::cout, std::cerr);
    }
    return runBenchmarks(std::get<RunCommand>(*parsed));
}
