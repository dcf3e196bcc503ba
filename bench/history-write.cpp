// The history bench's driver (bench/history runs it):
//   history-write document FILE        writes a 13-benchmark Accuracy Mode run's JSON to FILE
//   history-write write LOCATION N     keeps N such runs one by one as the runner does (open,
//                                      write in one transaction, close); prints the median and
//                                      the slowest in ms
//   history-write fill LOCATION N      keeps N runs of this machine, quietly
//   history-write query LOCATION N     times N listings of cpuInteger's runs of this machine
//   history-write timelines WITH WITHOUT N
//                                      keeps N such runs with every result's timeline (20 s at
//                                      250 ms, every channel, noisy readings) in WITH and N without
//                                      in WITHOUT; prints the minified JSON's and the history's
//                                      bytes per run for each, and what the timelines add
// LOCATION, WITH and WITHOUT are SQLite files or postgresql:// URLs.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "history/machine_identity.h"
#include "history/postgres_connection.h"
#include "history/run_history.h"
#include "history/run_recording.h"
#include "history/sqlite_connection.h"
#include "run/run_report.h"
#include "run/run_summary.h"
#include "run/timeline_json.h"

using namespace tallyforge;

namespace {

std::string machineID() {
    return history::machineIdentity().id;
}

// The longest a benchmark runs, sampled at 250 ms with every channel present and readings as
// noisy as a real machine's, so the numbers do not shrink to a few digits.
Timeline suiteTimeline(std::mt19937& random, double rate) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Timeline timeline{.unit = "units/s", .samples = {}};
    for (int k = 0; k * 0.25 <= 20.0; ++k) {
        TimelineSample sample;
        sample.seconds = k * 0.25 + 0.004 * unit(random);
        const double clock = 3000 + 1500 * unit(random);
        sample.clockMeanMHz = clock;
        sample.clockMinMHz = clock - 800 * unit(random);
        sample.clockMaxMHz = clock + 400 * unit(random);
        sample.cpuCelsius = 55 + 40 * unit(random);
        sample.gpuCelsius = 40 + 40 * unit(random);
        sample.watts = 15 + 200 * unit(random);
        if (k > 0) {
            sample.rate = rate * (0.9 + 0.2 * unit(random));
            sample.busyPercent = 100 * unit(random);
            sample.stealPercent = 3 * unit(random);
        }
        timeline.samples.push_back(sample);
    }
    return timeline;
}

// A full suite in Accuracy Mode: 13 results, three passes and a note each, conditions, machine
// rows; with a timeline per result where asked.
std::string runText(int number, const std::string& machine, bool timelines = false) {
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
    if (timelines) {
        std::mt19937 random(static_cast<unsigned>(number));
        double rate = 38.61;
        for (auto& result : report["results"]) {
            result["timeline"] = timelineJSON(suiteTimeline(random, rate));
            rate *= 3.7;
        }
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

history::RunEntry entry(int number, const std::string& machine, bool timelines = false) {
    auto made = history::runEntry(runText(number, machine, timelines), "cli");
    if (!made) std::exit(1);
    return *made;
}

double milliseconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, so write
// and query need N of at least 1. With an even count the median is the upper of the two middle
// values: for 10 times it is the sixth smallest.
void printFigures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%.2f %.2f\n", times[times.size() / 2], times.back());
}

// The bytes the history takes on its back end: a SQLite file's pages with its log written
// back, or a server schema's tables with their indexes and TOAST.
long long historyBytes(const history::Location& location) {
    if (location.kind == history::Location::Kind::sqlite) {
        auto db = history::openSQLite(location.target, true, std::chrono::milliseconds(5000));
        if (!db) return -1;
        (void)(*db)->query("PRAGMA wal_checkpoint(TRUNCATE)", {});
        auto pages = (*db)->query("PRAGMA page_count", {});
        auto size = (*db)->query("PRAGMA page_size", {});
        if (!pages || !size) return -1;
        return history::asInteger(pages->front().at(0)) * history::asInteger(size->front().at(0));
    }
    auto db = history::openPostgreSQL(location.target, std::chrono::milliseconds(5000));
    if (!db) return -1;
    auto bytes = (*db)->query(
        "SELECT sum(pg_total_relation_size(c.oid))::bigint FROM pg_class c JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'r'",
        {});
    if (!bytes || bytes->empty()) return -1;
    return history::asInteger(bytes->front().at(0));
}

int keepTimelines(const char* with, const char* without, int count, const std::string& machine) {
    std::size_t json[2] = {0, 0};
    long long bytes[2] = {0, 0};
    const char* places[2] = {without, with};
    for (int kind = 0; kind < 2; ++kind) {
        const auto location = history::locationFromText(places[kind], "/nonexistent/history.sqlite3");
        auto opened = history::RunHistory::open(location);
        if (!opened) {
            std::fprintf(stderr, "history-write: %s\n", opened.error().message.c_str());
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            const auto run = entry(2'000'000 + i, machine, kind == 1);
            json[kind] += nlohmann::json::parse(run.documentText).dump().size();
            if (auto added = opened->add(run); !added) {
                std::fprintf(stderr, "history-write: %s\n", added.error().message.c_str());
                return 1;
            }
        }
        bytes[kind] = historyBytes(location);
        if (bytes[kind] < 0) return 1;
    }
    const auto perRun = [&](double total) { return total / count / 1024.0; };
    std::printf("json %.1f %.1f %.1f history %.1f %.1f %.1f\n", perRun(static_cast<double>(json[0])),
                perRun(static_cast<double>(json[1])), perRun(static_cast<double>(json[1] - json[0])),
                perRun(static_cast<double>(bytes[0])), perRun(static_cast<double>(bytes[1])),
                perRun(static_cast<double>(bytes[1] - bytes[0])));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: history-write (document FILE | write|fill|query LOCATION N)\n");
        return 2;
    }
    const std::string verb = argv[1];
    const std::string machine = machineID();
    if (verb == "timelines") {
        if (argc < 5) return 2;
        return keepTimelines(argv[2], argv[3], std::atoi(argv[4]), machine);
    }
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
