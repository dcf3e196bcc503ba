// The history bench's driver (bench/history runs it):
//   history-write document FILE        writes a 13-benchmark Accuracy Mode run's JSON to FILE
//   history-write write LOCATION N     keeps N such runs one by one as the runner does (open,
//                                      write in one transaction, close); prints the median and
//                                      the slowest in ms
//   history-write fill LOCATION N      keeps N runs of this machine, quietly
//   history-write query LOCATION N     times N listings of cpuInteger's runs of this machine
// LOCATION is a SQLite file or a postgresql:// URL.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "history/machine_identity.h"
#include "history/run_history.h"
#include "history/run_recording.h"
#include "run/run_report.h"
#include "run/run_summary.h"

using namespace tallyforge;

namespace {

std::string machineID() {
    return history::machineIdentity().id;
}

// A full suite in Accuracy Mode: 13 results, three passes and a note each, conditions, machine rows.
std::string runText(int number, const std::string& machine) {
    const WallTime started =
        WallTime(std::chrono::seconds(1'700'000'000)) + std::chrono::minutes(30 * number);
    const std::vector<BenchmarkID> ids(allBenchmarkIDs.begin(), allBenchmarkIDs.end());
    BenchmarkRows rows;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = 10000.0 + 37.0 * static_cast<double>(i) + number % 97;
        outcome.primary = {"Rate", "1234.56", "units/s"};
        outcome.secondary = MeasurementLine{"Threads", "16", ""};
        outcome.duration = 15;
        outcome.detail = "Mixed production workload over 16 threads, checksum 3FA2C9D1";
        rows[ids[i]] = BenchmarkRowState{TestRunState::done, outcome};
    }
    const auto summary = makeRunSummary(runSummaryTitle(ids.size(), true), ids, rows,
                                        {started, 71.0, 64.0, started + std::chrono::minutes(12)});
    auto report = resultsJSON(rows, ids, summary, totalScore(rows),
                              {{"Architecture", "x86_64"},
                               {"CPU", "Bench CPU"},
                               {"Cores", "16 logical cores"},
                               {"Memory", "32.0 GB"},
                               {"GPU", "Bench GPU"},
                               {"OS", "Debian GNU/Linux 12"}});
    report["conditions"] = {{"machine", {{"kernelRelease", "6.1.0-28-amd64"}, {"virtualised", false}}},
                            {"start", {{"cpu", {{"boost", true}}}}}};
    for (auto& result : report["results"]) {
        const double score = result["outcome"]["score"].get<double>();
        result["conditions"] = {{"frequencyMHz", {{"low", 3400}, {"high", 4700}}}, {"stealPercent", 0.1}};
        result["passes"] = nlohmann::ordered_json::array();
        for (int pass = 0; pass < 3; ++pass) {
            result["passes"].push_back({{"status", "ok"},
                                        {"score", score - 1 + pass},
                                        {"primaryValue", "1234.56"},
                                        {"primaryUnit", "units/s"},
                                        {"testFileCachedPercent", nullptr}});
        }
        result["notes"] = {"the machine was busy (other processes 12.0% of its CPU time)"};
    }
    history::RunFacts facts;
    facts.runID = "bench-" + std::to_string(number) + "-" + std::to_string(::getpid());
    facts.startedAt = started;
    facts.endedAt = started + std::chrono::minutes(12);
    facts.accuracy = true;
    facts.version = std::string(history::programVersion());
    facts.machine = {machine, "bench", "Bench CPU"};
    history::addRunFacts(report, facts);
    return report.dump(2);
}

history::RunEntry entry(int number, const std::string& machine) {
    auto made = history::runEntry(runText(number, machine), "cli");
    if (!made) std::exit(1);
    return *made;
}

double milliseconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

void printFigures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%.2f %.2f\n", times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: history-write (document FILE | write|fill|query LOCATION N)\n");
        return 2;
    }
    const std::string verb = argv[1];
    const std::string machine = machineID();
    if (verb == "document") {
        std::ofstream(argv[2]) << runText(0, machine);
        return 0;
    }
    const auto location = history::locationFromText(argv[2], "/nonexistent/history.sqlite3");
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    std::vector<double> times;
    if (verb == "write") {
        for (int i = 0; i < count; ++i) {
            const auto run = entry(1'000'000 + i, machine);
            const auto start = std::chrono::steady_clock::now();
            const auto report = history::recordRun(location, run);
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            if (!report.added) {
                std::fprintf(stderr, "history-write: %s\n", report.message().c_str());
                return 1;
            }
        }
        printFigures(times);
        return 0;
    }
    auto opened = history::RunHistory::open(location);
    if (!opened) {
        std::fprintf(stderr, "history-write: %s\n", opened.error().message.c_str());
        return 1;
    }
    if (verb == "fill") {
        for (int i = 0; i < count; ++i) {
            if (auto added = opened->add(entry(i, machine)); !added) {
                std::fprintf(stderr, "history-write: %s\n", added.error().message.c_str());
                return 1;
            }
        }
        return 0;
    }
    if (verb == "query") {
        std::size_t listed = 0;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto runs = opened->runs({machine, BenchmarkID::cpuInteger});
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            if (!runs) return 1;
            listed = runs->size();
        }
        std::fprintf(stderr, "history-write: %zu runs listed\n", listed);
        printFigures(times);
        return 0;
    }
    return 2;
}
