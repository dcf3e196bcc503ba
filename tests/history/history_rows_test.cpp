// What a run leaves in the tables a user queries, on both back ends: numbers never given twice,
// times SQL compares as times, NULL where nothing was measured, a machine under its newest name,
// JSON kept small, counts that fit, and runs of any size.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "history/history_test_support.h"
#include "history/sql_connection.h"

namespace tallyforge::testing {
namespace {

using history::RunHistory;

class HistoryRowsTest : public ::testing::TestWithParam<std::string> {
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
    bool sqlite() const { return GetParam() == "sqlite"; }

    std::int64_t add(const history::RunEntry& entry) {
        auto added = history->add(entry);
        EXPECT_TRUE(added) << (added ? "" : added.error().message);
        return added ? added->runID : 0;
    }

    history::Value one(const std::string& sql, std::span<const history::Value> parameters = {}) {
        auto session = backend->connect();
        auto rows = session->query(sql, parameters);
        if (!rows) throw std::runtime_error(rows.error().message + ": " + sql);
        if (rows->empty()) throw std::runtime_error("no row: " + sql);
        return rows->front().at(0);
    }

    TemporaryDirectory directory;
    std::unique_ptr<Backend> backend;
    std::optional<RunHistory> history;
};

TEST_P(HistoryRowsTest, ARunDeletedByHandNeverGivesItsNumberToTheNext) {
    for (int number = 1; number <= 3; ++number) add(sampleEntry({.number = number}));
    {
        // As the sqlite3 shell does it: foreign keys off, so the run's other rows stay behind.
        auto session = backend->connect();
        if (sqlite()) {
            ASSERT_TRUE(session->execute("PRAGMA foreign_keys = OFF"));
        }
        ASSERT_TRUE(session->execute("DELETE FROM runs WHERE run_id = (SELECT MAX(run_id) FROM runs)"));
    }
    const std::int64_t next = add(sampleEntry({.number = 4}));
    EXPECT_EQ(next, 4);
    EXPECT_EQ(add(sampleEntry({.number = 5})), 5);
    auto gone = history->resolve("3", std::nullopt);
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, std::nullopt) << "the deleted run's number names another run";
}

TEST_P(HistoryRowsTest, TimesCompareAsTimesInSQL) {
    // A run that starts on the stroke of midnight, and one a millisecond before it.
    const std::chrono::seconds hourBeforeMidnight{1'798'761'600 - 3600};
    add(sampleEntry({.number = 1, .epoch = hourBeforeMidnight}));
    auto early = sampleRunText({.number = 2, .epoch = hourBeforeMidnight - std::chrono::hours(1)});
    auto document = nlohmann::ordered_json::parse(early);
    document["run"]["startedAt"] = "2026-12-31T23:59:59.999Z";
    auto entry = history::runEntry(document.dump(2), "import");
    ASSERT_TRUE(entry) << entry.error();
    add(*entry);

    // Each back end's own way of naming 2027-01-01T00:00:00Z, as docs/history.md gives it.
    const std::string since =
        sqlite() ? "unixepoch('2027-01-01T00:00:00Z') * 1000" : "'2027-01-01T00:00:00Z'";
    EXPECT_EQ(history::asInteger(one("SELECT COUNT(*) FROM runs WHERE started_at >= " + since)), 1);
    EXPECT_EQ(history::asInteger(one("SELECT COUNT(*) FROM runs WHERE started_at < " + since)), 1);
    auto runs = history->runs({});
    ASSERT_TRUE(runs && runs->size() == 2u);
    EXPECT_EQ(runs->at(0).run.startedAt, "2027-01-01T00:00:00.000Z");
    EXPECT_EQ(runs->at(1).run.startedAt, "2026-12-31T23:59:59.999Z");
}

TEST_P(HistoryRowsTest, WhatWasNotMeasuredIsNull) {
    auto document = nlohmann::ordered_json::parse(sampleRunText({.number = 1, .accuracy = true}));
    document.erase("totalScore");
    document["results"][0]["passes"][1].erase("score");
    auto entry = history::runEntry(document.dump(2), "import");
    ASSERT_TRUE(entry) << entry.error();
    const history::Value id[] = {add(*entry)};
    EXPECT_TRUE(history::isNull(one("SELECT total_score FROM runs WHERE run_id = $1", id)));
    EXPECT_TRUE(
        history::isNull(one("SELECT score FROM passes WHERE run_id = $1 AND pass_number = 2 AND "
                            "benchmark_id = 'cpuInteger'",
                            id)));
    // A pass without a score is no point of the trend.
    auto trend = history->runs({.benchmark = BenchmarkID::cpuInteger});
    ASSERT_TRUE(trend && trend->size() == 1u);
    EXPECT_EQ(trend->front().benchmark->passScores, (std::vector<double>{1000.25, 1002.25}));
}

TEST_P(HistoryRowsTest, AMachineGoesByTheNameOfItsNewestRun) {
    add(sampleEntry({.number = 2, .hostname = "bench-1"}));
    add(sampleEntry({.number = 3, .hostname = "lab-07"}));
    // An older run imported later does not take the new name back, nor does a file without one.
    add(sampleEntry({.number = 1, .hostname = "bench-1"}));
    add(sampleEntry({.number = 4, .withRunFacts = false}));
    const history::Value machine[] = {std::string("0123456789abcdef")};
    EXPECT_EQ(history::asText(one("SELECT hostname FROM machines WHERE machine_id = $1", machine)), "lab-07");
    auto runs = history->runs({.machine = "lab-07"});
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->size(), 3u);
    for (const auto& listed : *runs) EXPECT_EQ(listed.run.hostname, "lab-07");
    // Its first run is the earliest kept, whichever came in first.
    auto first = history->runs({.machine = "0123456789abcdef"});
    ASSERT_TRUE(first && !first->empty());
    const std::string firstRun = sqlite() ? "SELECT first_run_at = (SELECT MIN(started_at) FROM runs WHERE "
                                            "machine_id = $1) FROM machines WHERE machine_id = $1"
                                          : "SELECT (first_run_at = (SELECT MIN(started_at) FROM runs WHERE "
                                            "machine_id = $1))::int FROM machines WHERE machine_id = $1";
    EXPECT_EQ(history::asInteger(one(firstRun, machine)), 1);
}

TEST_P(HistoryRowsTest, TheJSONIsKeptWithoutItsLayoutAndReadBackWithIt) {
    const auto entry = sampleEntry({.number = 1, .accuracy = true});
    const history::Value id[] = {add(entry)};
    const std::string stored =
        history::asText(one("SELECT document FROM run_documents WHERE run_id = $1", id));
    EXPECT_EQ(stored, nlohmann::ordered_json::parse(entry.documentText).dump());
    EXPECT_LT(stored.size() * 10, entry.documentText.size() * 7) << "the layout is still in it";
    auto document = history->document(history::asInteger(id[0]));
    ASSERT_TRUE(document && *document);
    EXPECT_EQ(**document, entry.documentText);  // as the runner writes it
}

TEST_P(HistoryRowsTest, ACountOutOfRangeIsRefusedAndNothingIsWritten) {
    for (const double bad : {1e300, -1.0, 2.5, 4294967296.0}) {
        SCOPED_TRACE(bad);
        auto entry = sampleEntry({.number = 1});
        entry.document["summary"]["completed"] = bad;
        auto added = history->add(entry);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().kind, history::ErrorKind::invalid);
        EXPECT_NE(added.error().message.find("\"completed\""), std::string::npos) << added.error().message;
        EXPECT_EQ(runCount(*backend), 0);
    }
}

// A number that is not finite is no measurement: NULL on both back ends, never a double on one.
TEST_P(HistoryRowsTest, ANumberThatIsNotFiniteIsBoundAsNull) {
    auto session = backend->connect();
    for (const double odd :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 2.5}) {
        const history::Value parameter[] = {odd};
        auto rows = session->query("SELECT CASE WHEN CAST($1 AS DOUBLE PRECISION) IS NULL THEN 1 ELSE 0 END",
                                   parameter);
        ASSERT_TRUE(rows) << rows.error().message;
        EXPECT_EQ(history::asInteger(rows->front().at(0)), std::isfinite(odd) ? 0 : 1) << odd;
    }
}

// Far past both back ends' bounds on the parameters of one statement (SQLite 32,766, PostgreSQL
// 65,535): one benchmark of 100,000 passes, eight columns each.
TEST_P(HistoryRowsTest, ARunOfAHundredThousandRowsIsWrittenWhole) {
    constexpr int kPasses = 100'000;
    auto document =
        nlohmann::ordered_json::parse(sampleRunText({.number = 1, .ids = {BenchmarkID::cpuInteger}}));
    auto& passes = document["results"][0]["passes"];
    passes = nlohmann::ordered_json::array();
    for (int pass = 0; pass < kPasses; ++pass) {
        passes.push_back({{"status", "ok"},
                          {"score", 1000.0 + pass},
                          {"primaryValue", "100"},
                          {"primaryUnit", "units/s"},
                          {"testFileCachedPercent", nullptr}});
    }
    auto entry = history::runEntry(document.dump(), "import");
    ASSERT_TRUE(entry) << entry.error();
    add(*entry);
    EXPECT_EQ(history::asInteger(one("SELECT COUNT(*) FROM passes")), kPasses);
    auto trend = history->runs({.benchmark = BenchmarkID::cpuInteger});
    ASSERT_TRUE(trend && trend->size() == 1u);
    const auto& scores = trend->front().benchmark->passScores;
    ASSERT_EQ(scores.size(), static_cast<std::size_t>(kPasses));
    EXPECT_EQ(scores.front(), 1000.0);
    EXPECT_EQ(scores.back(), 1000.0 + kPasses - 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryRowsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
