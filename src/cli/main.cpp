// tallyforge-cli: the headless runner. It drives the same BenchmarkStore as the desktop app, on
// its own event loop, for servers, scripts and CI.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/signal_watch.h"
#include "platform/event_loop.h"
#include "platform/file_handle.h"
#include "platform/posix_error.h"
#include "platform/uuid.h"
#include "probes/system_snapshot.h"
#include "run/benchmark_store.h"
#if TALLYFORGE_CLI_WINDOWS
#include "cli/window_mode.h"
#endif

namespace tallyforge::cli {
namespace {

constexpr int usageExitCode = 2;
constexpr int interruptedExitCode = 130;

// The JSON report goes to a temporary file beside its target from the start, so an unwritable
// place is reported before minutes of benchmarking, and a reader never sees half a file.
class JSONOutput {
public:
    JSONOutput() = default;
    JSONOutput(const JSONOutput&) = delete;
    JSONOutput& operator=(const JSONOutput&) = delete;
    ~JSONOutput() {
        if (file_) {
            (void)file_->close();
            ::unlink(temporary_.c_str());
        }
    }

    bool open(const std::string& path, std::string& error) {
        path_ = path;
        if (toStandardOutput()) return true;
        temporary_ = path + ".tmp-" + makeUuidV4().text();
        createEmptyFile(temporary_);  // a failure shows in the open below
        auto file = FileHandle::openForWriting(temporary_);
        if (!file) return failed(file.error().code, error);
        file_.emplace(std::move(*file));
        return true;
    }

    bool toStandardOutput() const { return path_ == "-"; }

    bool write(const std::string& text, std::string& error) {
        if (toStandardOutput()) {
            std::cout << text << std::flush;
            return static_cast<bool>(std::cout);
        }
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        if (auto written = file_->writeAll(bytes); !written) return failed(written.error().code, error);
        if (auto synced = file_->synchronize(); !synced) return failed(synced.error().code, error);
        if (auto closed = file_->close(); !closed) return failed(closed.error().code, error);
        file_.reset();
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            const int code = errno;
            ::unlink(temporary_.c_str());
            return failed(code, error);
        }
        return true;
    }

private:
    bool failed(int code, std::string& error) const {
        error = "cannot write " + path_ + ": " + systemErrorText(code);
        return false;
    }

    std::string path_;
    std::string temporary_;
    std::optional<FileHandle> file_;
};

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

    std::optional<JSONOutput> json;
    if (command.jsonPath) {
        std::string error;
        json.emplace();
        if (!json->open(*command.jsonPath, error)) {
            std::cerr << "tallyforge-cli: " << error << "\n";
            return usageExitCode;
        }
    }
    std::ostream& out = json && json->toStandardOutput() ? std::cerr : std::cout;

    const std::vector<BenchmarkID> ids =
        command.all ? std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()) : command.ids;
    // GPU Visual Tour: in its window where a display can be reached, else off screen. The
    // display is opened only for a run that includes the tour.
    std::unique_ptr<BenchmarkWindowPresenter> presenter;
#if TALLYFORGE_CLI_WINDOWS
    std::unique_ptr<WindowMode> windows;
    const bool tour = std::find(ids.begin(), ids.end(), BenchmarkID::metalVisual) != ids.end();
    if (tour && !command.offscreen) windows = startWindowMode(loop);
    if (windows) presenter = windows->takePresenter();
#endif
    const bool sceneOffscreen = presenter == nullptr;
    store.emplace(loop, loop, productionWorkloads(), systemTemperatureReader(), std::move(presenter));
    out << store->logLines().back() << std::endl;
    store->addObserver([&](StoreChange change) {
        if (change == StoreChange::log) out << store->logLines().back() << std::endl;
        if (change == StoreChange::runActive && !store->isRunActive()) loop.quit();
    });
    store->setAccuracyMode(command.accuracy);
    if (command.all) {
        store->runAll();
    } else {
        store->runBenchmarks(ids);
    }
    loop.run();

    out << "\n"
        << outcomeTable(store->rows(), ids, sceneOffscreen) << "\n"
        << temperatureText(store->temperatureSnapshot()) << "\n"
        << summaryText(store->runSummary(), store->totalScore()) << std::flush;

    int status = interrupted ? interruptedExitCode : 0;
    if (json) {
        std::string error;
        std::vector<MachineRow> machine;
        for (const auto& row : SystemSnapshot::rows()) machine.push_back({row.label, row.value});
        const auto report = resultsJSON(store->rows(), ids, store->runSummary(), store->totalScore(), machine,
                                        sceneOffscreen);
        if (!json->write(report.dump(2) + "\n", error)) {
            std::cerr << "tallyforge-cli: " << error << "\n";
            status = 1;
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
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        std::cerr << "tallyforge-cli: " << parsed.error << "\n\n" << usageText();
        return usageExitCode;
    }
    if (std::holds_alternative<HelpCommand>(*parsed.command)) {
        std::cout << usageText();
        return 0;
    }
    if (std::holds_alternative<ListCommand>(*parsed.command)) {
        std::cout << listText();
        return 0;
    }
    return runBenchmarks(std::get<RunCommand>(*parsed.command));
}
