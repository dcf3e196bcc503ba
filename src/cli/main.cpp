// tallyforge-cli: the headless runner. It drives the same BenchmarkStore as the desktop app, on
// its own event loop, for servers, scripts and CI.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/signal_watch.h"
#include "platform/event_loop.h"
#include "platform/uuid.h"
#include "probes/system_snapshot.h"
#include "run/benchmark_store.h"

namespace tallyforge::cli {
namespace {

constexpr int usageExitCode = 2;
constexpr int interruptedExitCode = 130;

// The JSON report goes to a temporary file beside its target from the start, so an unwritable
// place is reported before minutes of benchmarking, and a reader never sees half a file.
class JSONOutput {
public:
    static std::optional<JSONOutput> open(const std::string& path, std::string& error) {
        JSONOutput output;
        output.path_ = path;
        if (path == "-") return output;
        const std::string temporary = path + ".tmp-" + makeUuidV4().text();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        output.fd_ = fd;
        output.temporary_ = temporary;
        return output;
    }
    JSONOutput(JSONOutput&& other) noexcept
        : path_(std::move(other.path_)),
          temporary_(std::move(other.temporary_)),
          fd_(std::exchange(other.fd_, -1)) {}
    JSONOutput& operator=(JSONOutput&&) = delete;
    ~JSONOutput() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }

    bool toStandardOutput() const { return path_ == "-"; }

    bool write(const std::string& text, std::string& error) {
        if (toStandardOutput()) {
            std::cout << text << std::flush;
            return static_cast<bool>(std::cout);
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot write " + path_ + ": " + std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
            ::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            ::unlink(temporary_.c_str());
            return false;
        }
        return true;
    }

private:
    JSONOutput() = default;
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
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
        auto opened = JSONOutput::open(*command.jsonPath, error);
        if (!opened) {
            std::cerr << "tallyforge-cli: " << error << "\n";
            return usageExitCode;
        }
        json.emplace(std::move(*opened));
    }
    std::ostream& out = json && json->toStandardOutput() ? std::cerr : std::cout;

    store.emplace(loop, loop, productionWorkloads(), systemTemperatureReader());
    const std::vector<BenchmarkID> ids =
        command.all ? std::vector<BenchmarkID>(allBenchmarkIDs.begin(), allBenchmarkIDs.end()) : command.ids;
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
        << outcomeTable(store->rows(), ids) << "\n"
        << temperatureText(store->temperatureSnapshot()) << "\n"
        << summaryText(store->runSummary(), store->totalScore()) << std::flush;

    int status = interrupted ? interruptedExitCode : 0;
    if (json) {
        std::string error;
        std::vector<MachineRow> machine;
        for (const auto& row : SystemSnapshot::rows()) machine.push_back({row.label, row.value});
        const auto report =
            resultsJSON(store->rows(), ids, store->runSummary(), store->totalScore(), machine);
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
