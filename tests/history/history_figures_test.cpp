// A kept run's held pace, power, points per watt, percentiles and energy in the history's own
// columns and tables, and its timelines laid out as rows by the timeline_samples view, on both
// back ends; and an imported file whose members do not read, kept whole without their figures.

#include <gtest/gtest.h>

#include "history/history_test_support.h"
#include "history/run_figures.h"
#include "history/sql_connection.h"
#include "run/held_pace.h"
#include "run/timeline_json.h"

namespace tallyforge::testing {
namespace {

using history::RunHistory;
using json = nlohmann::json;

// cpuInteger's timeline: 20 s at 250 ms, its rate a fifth lower from second 12 on while other
// processes take half the machine; no clock or temperature source.
Timeline slowingTimeline() {
    Timeline timeline{.unit = "units/s", .samples = {}};
    for (int k = 0; k <= 80; ++k) {
        TimelineSample sample;
        sample.seconds = k * 0.25;
        if (k > 0) {
            const bool late = sample.seconds > 12;
            sample.rate = late ? 1200.0 : 1500.0;
            sample.busyPercent = late ? 50.0 : 2.0;
            sample.stealPercent = 0.5;
        }
        timeline.samples.push_back(sample);
    }
    return timeline;
}

json passEnergy(double joules) {
    return json::parse(R"([
        {"id":"intel-rapl:1","name":"package-1","role":"cpuPackage","interface":"powercap",
         "status":"measured","joules":)" +
                       std::to_string(joules) + R"(,"meanWatts":40.5,"seconds":15},
        {"id":"intel-rapl:0","name":"package-0","role":"cpuPackage","interface":"powercap",
         "status":"counter reset","joules":null,"meanWatts":null,"seconds":15},
        {"id":"hwmon2/power1","name":"amdgpu PPT","role":"gpu","interface":"hwmon",
         "status":"partial","joules":null,"meanWatts":12.25,"seconds":9.5}])");
}

// A sample run (cpuInteger, memoryStream; three passes) with what a newer writer adds: a
// timeline, percentiles and energy on cpuInteger, power on both, the run's energy.
std::string runWithFigures(int number) {
    json run = json::parse(sampleRunText({.number = number, .accuracy = true}));
    json& integer = run["results"][0];
    integer["timeline"] = json::parse(timelineJSON(slowingTimeline()).dump());
    integer["percentiles"] = json::parse(
        R"([{"name":"write","count":401234,"p50Ms":0.12,"p99Ms":0.61,"p999Ms":2.4,"longestMs":20},
            {"name":"frame","count":900,"p50Ms":16.7,"p99Ms":24.1,"longestMs":41,"onePercentLowFPS":38.2}])");
    integer["power"] = "Present";
    integer["perWatt"] = {{"pointsPerWatt", 61.5}, {"watts", 52.75}, {"basis", "CPU package + GPU"}};
    for (int pass = 0; pass < 3; ++pass) integer["passes"][pass]["energy"] = passEnergy(600 + pass);
    run["results"][1]["power"] = "Needs permission";
    run["results"][1]["perWatt"] = nullptr;
    run["energy"] = {{"joules", 1234.5}, {"basis", "CPU package + GPU"}};
    return run.dump(2);
}

class HistoryFiguresTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!Backend::available(GetParam())) {
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        }
        backend = Backend::make(GetParam(), directory);
        auto opened = RunHistory::open(backend->location());
        ASSERT_TRUE(opened) << opened.error().message;
        history.emplace(std::move(*opened));
    }

    std::int64_t keep(const std::string& text) {
        auto entry = history::runEntry(text, "import");
        if (!entry) throw std::runtime_error(entry.error());
        auto added = history->add(*entry);
        if (!added) throw std::runtime_error(added.error().message);
        return added->runID;
    }

    // The first column of `sql`'s rows (one parameter: the run).
    std::vector<history::Value> values(const std::string& sql, std::int64_t runID) {
        const history::Value id[] = {runID};
        auto found = backend->connect()->query(sql, id);
        if (!found) throw std::runtime_error(found.error().message + "\n" + sql);
        std::vector<history::Value> column;
        for (const auto& row : *found) column.push_back(row.at(0));
        return column;
    }

    // The rows of `sql` (one parameter: the run), each as its values' text joined by " ", NULL as "-".
    std::vector<std::string> rows(const std::string& sql, std::int64_t runID) {
        const history::Value id[] = {runID};
        auto found = backend->connect()->query(sql, id);
        if (!found) throw std::runtime_error(found.error().message + "\n" + sql);
        std::vector<std::string> said;
        for (const auto& row : *found) {
            std::string line;
            for (const auto& value : row) {
                std::string text = history::isNull(value) ? "-" : history::asText(value);
                // Both back ends' numbers alike: "61.500000" (SQLite's double) and "61.5" (text).
                if (text.find('.') != std::string::npos &&
                    text.find_first_not_of("0123456789.-") == std::string::npos) {
                    text.erase(text.find_last_not_of('0') + 1);
                    if (text.back() == '.') text.pop_back();
                }
                line += (line.empty() ? "" : " ") + text;
            }
            said.push_back(line);
        }
        return said;
    }

    TemporaryDirectory directory;
    std::unique_ptr<Backend> backend;
    std::optional<RunHistory> history;
};

TEST_P(HistoryFiguresTest, ANewRunKeepsItsFiguresInTheirColumns) {
    const std::int64_t runID = keep(runWithFigures(1));
    const auto pace = heldPace("CPU Single-Core", slowingTimeline());
    ASSERT_TRUE(pace);
    ASSERT_LT(pace->ratio, 0.9);
    const auto results = rows(
        "SELECT benchmark_id, power, points_per_watt, watts, power_basis FROM results "
        "WHERE run_id = $1 ORDER BY benchmark_id",
        runID);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], "cpuInteger Present 61.5 52.75 CPU package + GPU");
    EXPECT_EQ(results[1], "memoryStream Needs permission - - -");
    // The held pace the runner's own rule gives on the stored timeline; none without one.
    const auto paces = values("SELECT held_pace FROM results WHERE run_id = $1 ORDER BY benchmark_id", runID);
    ASSERT_EQ(paces.size(), 2u);
    ASSERT_FALSE(history::isNull(paces[0]));
    EXPECT_DOUBLE_EQ(history::asNumber(paces[0]), pace->ratio);
    EXPECT_TRUE(history::isNull(paces[1]));
    EXPECT_EQ(rows("SELECT energy_joules, energy_basis FROM runs WHERE run_id = $1", runID),
              std::vector<std::string>{"1234.5 CPU package + GPU"});
    EXPECT_EQ(
        rows("SELECT benchmark_id, name, count, p50_ms, p99_ms, p999_ms, longest_ms, one_percent_low_fps "
             "FROM percentiles WHERE run_id = $1 ORDER BY name",
             runID),
        (std::vector<std::string>{"cpuInteger frame 900 16.7 24.1 - 41 38.2",
                                  "cpuInteger write 401234 0.12 0.61 2.4 20 -"}));
    const auto energy = rows(
        "SELECT pass_number, source_id, name, role, interface, status, joules, mean_watts, seconds "
        "FROM pass_energy WHERE run_id = $1 ORDER BY pass_number, source_id",
        runID);
    ASSERT_EQ(energy.size(), 9u);
    EXPECT_EQ(energy[0], "1 hwmon2/power1 amdgpu PPT gpu hwmon partial - 12.25 9.5");
    EXPECT_EQ(energy[1], "1 intel-rapl:0 package-0 cpuPackage powercap counter reset - - 15");
    EXPECT_EQ(energy[2], "1 intel-rapl:1 package-1 cpuPackage powercap measured 600 40.5 15");
    EXPECT_EQ(energy[8], "3 intel-rapl:1 package-1 cpuPackage powercap measured 602 40.5 15");

    // Read back, the figures are those of the run's JSON.
    auto figures = history->figures(runID);
    ASSERT_TRUE(figures && *figures);
    const auto expected = history::runFigures(readWrittenRun(json::parse(runWithFigures(1))));
    EXPECT_EQ(**figures, expected);
    ASSERT_EQ(expected.results.size(), 2u);
    EXPECT_EQ(expected.results[0].passEnergy.size(), 3u);
    EXPECT_DOUBLE_EQ(*expected.results[0].heldPace, pace->ratio);
    auto missing = history->figures(runID + 100);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_P(HistoryFiguresTest, TheViewLaysOutEachStoredTimelineAsRows) {
    const std::int64_t runID = keep(runWithFigures(1));
    keep(sampleRunText({.number = 2}));  // no timelines: no rows
    const auto samples = rows(
        "SELECT run_id, benchmark_id, sample, seconds, unit, rate, clock_mean_mhz, clock_min_mhz, "
        "clock_max_mhz, "
        "cpu_c, gpu_c, watts, busy_percent, steal_percent FROM timeline_samples WHERE run_id >= $1 "
        "ORDER BY run_id, sample",
        0);
    const Timeline timeline = slowingTimeline();
    ASSERT_EQ(samples.size(), timeline.samples.size());
    const std::string run = std::to_string(runID);
    EXPECT_EQ(samples[0], run + " cpuInteger 0 0 units/s - - - - - - - - -");
    EXPECT_EQ(samples[1], run + " cpuInteger 1 0.25 units/s 1500 - - - - - - 2 0.5");
    EXPECT_EQ(samples[49], run + " cpuInteger 49 12.25 units/s 1200 - - - - - - 50 0.5");
    EXPECT_EQ(samples[80], run + " cpuInteger 80 20 units/s 1200 - - - - - - 50 0.5");
}

// What an imported file may hold under the keys a newer writer uses. Each is kept in the run's
// JSON as written; its figures are left out, and the view gives NULL or no row, never an error
// that would stop a query over every run.
struct OddMembers {
    const char* name;
    const char* timeline;
    const char* percentiles;
    const char* energy;
    const char* perWatt;
    const char* power;
    const char* runEnergy;
    const char* samples;  // the view's rows for it: sample, seconds, rate
};

TEST_P(HistoryFiguresTest, MembersThatDoNotReadAreKeptAsWrittenWithoutTheirFigures) {
    const OddMembers cases[] = {
        {"timeline of the wrong shapes", R"({"t":5})", R"("many")", R"({"id":"x"})", R"([1])", R"("On")",
         R"("lots")", ""},
        {"values of other types", R"({"t":[0,"late",0.5],"rate":["fast",2,true],"unit":7})",
         R"([{"name":"read","count":"many"}])",
         R"([{"id":"a","name":"n","role":"fan","interface":"hwmon",)"
         R"("status":"measured","seconds":1}])",
         R"({"pointsPerWatt":1,"watts":2,"basis":"wall socket"})", "3", R"({"basis":"GPU"})",
         "0 0 -|2 0.5 -"},
    };
    int number = 10;
    for (const OddMembers& odd : cases) {
        SCOPED_TRACE(odd.name);
        json run = json::parse(sampleRunText({.number = ++number}));
        json& result = run["results"][0];
        result["timeline"] = json::parse(odd.timeline);
        result["percentiles"] = json::parse(odd.percentiles);
        result["passes"][0]["energy"] = json::parse(odd.energy);
        result["perWatt"] = json::parse(odd.perWatt);
        result["power"] = json::parse(odd.power);
        run["energy"] = json::parse(odd.runEnergy);
        const std::int64_t runID = keep(run.dump());

        auto figures = history->figures(runID);
        ASSERT_TRUE(figures && *figures);
        history::RunFigures none;
        for (const char* benchmark : {"cpuInteger", "memoryStream"})
            none.results.push_back({.benchmark = benchmark,
                                    .position = static_cast<std::int64_t>(none.results.size()),
                                    .passEnergy = std::vector<std::vector<PassEnergy>>(1)});
        EXPECT_EQ(**figures, none);
        auto document = history->document(runID);
        ASSERT_TRUE(document && *document);
        EXPECT_EQ(json::parse(**document), run);

        std::string samples;
        for (const auto& row :
             rows("SELECT sample, seconds, rate FROM timeline_samples WHERE run_id = $1 ORDER BY sample",
                  runID))
            samples += (samples.empty() ? "" : "|") + row;
        EXPECT_EQ(samples, odd.samples);
    }
}

TEST_P(HistoryFiguresTest, OnlyTheFirstOfARepeatedSeriesOrSourceIsKept) {
    json run = json::parse(sampleRunText({.number = 3}));
    json& result = run["results"][0];
    result["percentiles"] = json::parse(
        R"([{"name":"read","count":5,"p50Ms":1,"p99Ms":2,"longestMs":3},
            {"name":"read","count":6,"p50Ms":9,"p99Ms":9,"longestMs":9}])");
    json energy = passEnergy(100);
    energy[2]["id"] = "intel-rapl:1";  // the GPU's entry under the package's id
    result["passes"][0]["energy"] = energy;
    const std::int64_t runID = keep(run.dump());
    EXPECT_EQ(rows("SELECT name, count FROM percentiles WHERE run_id = $1", runID),
              std::vector<std::string>{"read 5"});
    EXPECT_EQ(rows("SELECT source_id, name FROM pass_energy WHERE run_id = $1 ORDER BY source_id", runID),
              (std::vector<std::string>{"intel-rapl:0 package-0", "intel-rapl:1 package-1"}));
}

// A run taken out by hand takes its figures with it, as it takes its results and passes.
TEST_P(HistoryFiguresTest, DeletingARunDeletesItsFigures) {
    const std::int64_t gone = keep(runWithFigures(1));
    const std::int64_t kept = keep(runWithFigures(2));
    const history::Value id[] = {gone};
    ASSERT_TRUE(backend->connect()->execute("DELETE FROM runs WHERE run_id = $1", id));
    for (const char* table : {"percentiles", "pass_energy", "timeline_samples"}) {
        SCOPED_TRACE(table);
        const std::string count = std::string("SELECT COUNT(*) FROM ") + table + " WHERE run_id = $1";
        EXPECT_EQ(rows(count, gone), std::vector<std::string>{"0"});
        EXPECT_NE(rows(count, kept), std::vector<std::string>{"0"});
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryFiguresTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
