// The same behaviour from both back ends: what is written reads back whole, a run is kept once,
// runs come newest first per machine, and two processes writing at once both land.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "history/history_test_support.h"
#include "history/run_recording.h"

namespace tallyforge::testing {
namespace {

using history::RunFilter;
using history::RunHistory;

// The parameter is the back end's name, so a test body is written once and runs against both.
// Tests write and list through RunHistory, while count() looks at the tables directly.
class HistoryBackendTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, so no test sees a null `backend`.
        if (!Backend::available(GetParam())) {
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        }
        backend = Backend::make(GetParam(), directory);
    }

    // Opens by location, so calling it again reaches what an earlier history wrote. It throws
    // because the ASSERT macros need a void function; GoogleTest reports the exception as a
    // failure.
    RunHistory open() {
        auto history = RunHistory::open(backend->location());
        if (!history) throw std::runtime_error(history.error().message);
        return std::move(*history);
    }

    // On an error the failure is recorded and 0 returned, and the test goes on. A run that was
    // already there is not a failure here; its existing number comes back.
    std::int64_t add(RunHistory& history, const SampleRun& run) {
        auto added = history.add(sampleEntry(run));
        EXPECT_TRUE(added) << (added ? "" : added.error().message);
        return added ? added->runID : 0;
    }

    // The numbers keep the order the history returned them in, which is what the ordering tests
    // compare. After an error the list is empty and the failure already recorded.
    std::vector<std::int64_t> listed(RunHistory& history, const RunFilter& filter) {
        auto runs = history.runs(filter);
        EXPECT_TRUE(runs) << (runs ? "" : runs.error().message);
        std::vector<std::int64_t> ids;
        if (runs) {
            for (const auto& run : *runs) ids.push_back(run.run.runID);
        }
        return ids;
    }

    std::int64_t count(const std::string& table) {
        // A connection of its own sees what is stored, whichever history or process wrote it.
        auto session = backend->connect();
        // The table names are this test's own.
        auto rows = session->query("SELECT COUNT(*) FROM " + table, {});
        if (!rows) throw std::runtime_error(rows.error().message);
        return history::asInteger(rows->front().at(0));
    }

    // Declared before `backend`, so it is destroyed after it: the directory outlives the back end
    // made with it.
    TemporaryDirectory directory;
    std::unique_ptr<Backend> backend;
};

TEST_P(HistoryBackendTest, AWrittenRunReadsBackWholeAfterReopening) {
    const SampleRun sample{.number = 4, .accuracy = true};
    const auto entry = sampleEntry(sample);
    std::int64_t id = 0;
    {
        // The inner scope closes the first history, so the checks below read stored data and
        // nothing it held in memory.
        auto history = open();
        id = add(history, sample);
    }
    auto history = open();
    auto runs = history.runs({});
    ASSERT_TRUE(runs) << runs.error().message;
    ASSERT_EQ(runs->size(), 1u);
    const auto& run = runs->front().run;
    EXPECT_EQ(run.runID, id);
    EXPECT_EQ(run.machineID, "0123456789abcdef");
    EXPECT_EQ(run.hostname, "bench-1");
    EXPECT_EQ(run.startedAt, entry.startedAt);
    EXPECT_EQ(run.endedAt, entry.endedAt);
    EXPECT_EQ(run.mode, "accuracy");
    EXPECT_EQ(run.title, "Selected Test Accuracy Summary");
    EXPECT_EQ(run.completed, 2);
    EXPECT_EQ(run.total, 2);
    EXPECT_EQ(run.version, "1.0");
    EXPECT_EQ(run.source, "cli");
    EXPECT_DOUBLE_EQ(run.totalScore, entry.document["totalScore"].get<double>());
    EXPECT_DOUBLE_EQ(run.score, entry.document["summary"]["score"].get<double>());

    auto document = history.document(id);
    // Two levels: the outer value says the query worked, the inner one that the run has a
    // document.
    ASSERT_TRUE(document && *document);
    // Compared as text, so a document parsed and written out again with other spacing or key order
    // would fail.
    EXPECT_EQ(**document, entry.documentText);

    // Filtering by a benchmark also fills in `benchmark` of each listed run, which is dereferenced
    // below.
    auto memory = history.runs({.benchmark = BenchmarkID::memoryStream});
    ASSERT_TRUE(memory && memory->size() == 1u);
    const auto& point = *memory->front().benchmark;
    EXPECT_EQ(point.status, "ok");
    EXPECT_DOUBLE_EQ(*point.score, 4001.25);
    EXPECT_EQ(point.passScores, (std::vector<double>{4001.25, 4002.25, 4003.25}));

    // The tables a user queries hold every part of it.
    EXPECT_EQ(count("results"), 2);
    // Two results with three passes each, as in the three pass scores above.
    EXPECT_EQ(count("passes"), 6);
    EXPECT_EQ(count("notes"), 2);
    EXPECT_EQ(count("run_machine_rows"), 2);
    EXPECT_EQ(count("machines"), 1);
}

TEST_P(HistoryBackendTest, TheSameRunIsKeptOnce) {
    auto history = open();
    const std::int64_t first = add(history, {.number = 1});
    // The same sample number makes it the same run, although the second argument differs. The
    // repeat succeeds and reports the first run's number; it is not an error.
    auto again = history.add(sampleEntry({.number = 1}, "import"));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(again->alreadyThere);
    EXPECT_EQ(again->runID, first);
    EXPECT_EQ(count("runs"), 1);
    EXPECT_EQ(count("results"), 2);
}

TEST_P(HistoryBackendTest, RunsComeNewestFirstPerMachine) {
    auto history = open();
    // Written out of order: the listing follows the runs' times, not the order of writing.
    const std::int64_t third = add(history, {.number = 3});
    const std::int64_t first = add(history, {.number = 1});
    const std::int64_t other =
        add(history, {.number = 2, .machineID = "fedcba9876543210", .hostname = "bench-2"});
    const std::int64_t fourthElsewhere = add(history, {.number = 5,
                                                       .machineID = "fedcba9876543210",
                                                       .hostname = "bench-2",
                                                       .ids = {BenchmarkID::ssdSequential}});

    EXPECT_EQ(listed(history, {}), (std::vector<std::int64_t>{fourthElsewhere, third, other, first}));
    // `machine` matches either the machine's ID, as here, or its hostname, as in the next line. An
    // unknown one gives an empty list, not an error.
    EXPECT_EQ(listed(history, {.machine = "0123456789abcdef"}), (std::vector<std::int64_t>{third, first}));
    EXPECT_EQ(listed(history, {.machine = "bench-2"}), (std::vector<std::int64_t>{fourthElsewhere, other}));
    EXPECT_EQ(listed(history, {.machine = "nobody"}), std::vector<std::int64_t>{});
    // The newest run holds the SSD benchmark alone, so this filter drops it.
    EXPECT_EQ(listed(history, {.benchmark = BenchmarkID::cpuInteger}),
              (std::vector<std::int64_t>{third, other, first}));

    // An empty `machine` means the runs of every machine; an empty `expected` means the reference
    // names no run, which is still a successful call.
    struct Case {
        std::string reference;
        std::optional<std::string> machine;
        std::optional<std::int64_t> expected;
    };
    // With no machine given, "previous" is second in the whole list 5, 3, 2, 1 and so `third`; for
    // the first machine the list is 3, 1 and it is `first`.
    const Case cases[] = {
        {"last", "0123456789abcdef", third},    {"previous", "0123456789abcdef", first},
        {"last", "bench-2", fourthElsewhere},   {"last", std::nullopt, fourthElsewhere},
        {"previous", std::nullopt, third},      {std::to_string(other), std::nullopt, other},
        {"999999", std::nullopt, std::nullopt}, {"previous", "nobody", std::nullopt},
    };
    for (const auto& c : cases) {
        auto resolved = history.resolve(c.reference, c.machine);
        ASSERT_TRUE(resolved) << resolved.error().message;
        EXPECT_EQ(*resolved, c.expected) << c.reference << " of " << c.machine.value_or("every machine");
    }

    // Which of two started first goes by their times, not by their numbers (third was written first).
    const std::pair<std::int64_t, std::int64_t> pairs[] = {{third, first}, {first, third}, {third, other}};
    for (const auto& [a, b] : pairs) {
        auto earlier = history.earlier(a, b);
        ASSERT_TRUE(earlier) << earlier.error().message;
        // Runs 3 and 1 give `first` in either order of arguments; runs 3 and 2 give `other`.
        EXPECT_EQ(*earlier, a == third && b == other ? other : first) << a << " " << b;
    }
    auto missing = history.earlier(third, 999999);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(*missing, std::nullopt);
}

// Runs `writer(child)` in two processes released at the same moment; each exits 0 when every run
// it wrote landed, else it prints why and exits 1.
void writeFromTwoProcessesAtOnce(const std::function<bool(int)>& writer) {
    // The pipe is a starting gate: nothing is written to it, and a read ends when the last write
    // end is closed.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char byte;
            // A child holding its own write end open would wait for itself forever.
            close(go[1]);
            if (read(go[0], &byte, 1) != 0) _exit(3);  // released together when the pipe closes
            // _exit skips the destructors, so a child does not tear down the fixture the parent
            // still needs.
            _exit(writer(child) ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer lost a run: status " << status;
    }
}

// A run already there counts as lost, since the writers use distinct numbers. The reason goes to
// stderr because a failed EXPECT in a child would not reach the parent's results; the exit status
// does.
bool landed(const history::RecordReport& report) {
    if (report.added && !report.added->alreadyThere) return true;
    std::fprintf(stderr, "%s\n", report.message().c_str());
    return false;
}

TEST_P(HistoryBackendTest, SettingsComeOutOfTheStoredConditionsNewestFirst) {
    auto history = open();
    const std::int64_t bare = add(history, {.number = 1, .kernel = "6.1.0"});
    const std::int64_t mains = add(history, {.number = 2,
                                             .governor = "performance",
                                             .acOnline = true,
                                             .gpu = "Radeon (radv)",
                                             .kernel = "6.5.0"});
    // No kernel is given, so the 6.1.0 expected below is the sample's default.
    const std::int64_t battery =
        add(history, {.number = 3, .governor = "powersave", .acOnline = false, .gpu = "Radeon (amdgpu-pro)"});
    // On another machine, so the first query must leave it out and the last one, without a
    // machine, must count it.
    add(history,
        {.number = 4, .machineID = "fedcba9876543210", .hostname = "bench-2", .governor = "schedutil"});

    auto settings = history.settings(std::string("0123456789abcdef"));
    ASSERT_TRUE(settings) << settings.error().message;
    // An ASSERT, because the loop below indexes three settings.
    ASSERT_EQ(settings->size(), 3u);
    // Battery state follows the mains: offline means discharging, online means not. What a run did
    // not record, as in `bare`, comes back empty, not as false.
    const history::RunSetting expected[] = {
        {battery, "powersave", "6.1.0", false, true, "Radeon (amdgpu-pro)"},
        {mains, "performance", "6.5.0", true, false, "Radeon (radv)"},
        {bare, std::nullopt, "6.1.0", std::nullopt, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& got = (*settings)[i];
        EXPECT_EQ(got.runID, expected[i].runID);
        EXPECT_EQ(got.governor, expected[i].governor);
        EXPECT_EQ(got.kernel, expected[i].kernel);
        EXPECT_EQ(got.acOnline, expected[i].acOnline);
        EXPECT_EQ(got.batteryDischarging, expected[i].batteryDischarging);
        EXPECT_EQ(got.gpu, expected[i].gpu);
    }
    auto everyone = history.settings(std::nullopt);
    ASSERT_TRUE(everyone);
    EXPECT_EQ(everyone->size(), 4u);
}

TEST_P(HistoryBackendTest, TwoProcessesFinishingAtOnceBothLand) {
    { auto created = open(); }  // both find the tables; a first-time race is the next test's
    constexpr int kRuns = 8;
    writeFromTwoProcessesAtOnce([&](int child) {
        for (int i = 0; i < kRuns; ++i) {
            // Child 0 writes numbers 100 to 107 and child 1 writes 200 to 207, so no run can pass
            // for a duplicate of another.
            if (!landed(history::recordRun(backend->location(),
                                           sampleEntry({.number = 100 * (child + 1) + i})))) {
                return false;
            }
        }
        return true;
    });
    // 16 runs with two results each, so 32 results: a run stored without its results would show.
    EXPECT_EQ(count("runs"), 2 * kRuns);
    EXPECT_EQ(count("results"), 2 * 2 * kRuns);
}

TEST_P(HistoryBackendTest, TwoProcessesCreatingTheHistoryAtOnceBothLand) {
    // Nothing has opened the history before the fork, so both children may find no tables and try
    // to create them. Numbers 10 and 11 keep the two runs distinct.
    writeFromTwoProcessesAtOnce([&](int child) {
        return landed(history::recordRun(backend->location(), sampleEntry({.number = 10 + child})));
    });
    EXPECT_EQ(count("runs"), 2);
}

// The parameter doubles as the test's suffix. Without a PostgreSQL server its half is skipped and
// the SQLite half still runs.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryBackendTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
