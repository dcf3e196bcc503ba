// A history written by the version before, on both back ends: read as it is without being
// changed, migrated in one transaction by the first writer, with every run as it was, and left
// whole when its migration fails half way.

#include <gtest/gtest.h>

#include "history/history_fixtures.h"
#include "history/history_test_support.h"
#include "history/schema.h"
#include "history/sql_connection.h"

namespace tallyforge::testing {
namespace {

using history::RunHistory;

class HistoryMigrationTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!Backend::available(GetParam())) {
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        }
        backend = Backend::make(GetParam(), directory);
        restoreVersionOne();
    }
    bool sqlite() const { return GetParam() == "sqlite"; }

    // The history version 1 wrote.
    void restoreVersionOne() { restoreFixture(*backend, "history-v1"); }

    RunHistory open(bool write) {
        history::Options options;
        options.create = write;
        auto history = RunHistory::open(backend->location(), options);
        if (!history) throw std::runtime_error(history.error().message);
        return std::move(*history);
    }

    int storedVersion() {
        auto session = backend->connect();
        auto rows = session->query("SELECT value FROM tallyforge_meta WHERE key = 'schema_version'", {});
        if (!rows || rows->empty()) throw std::runtime_error("no schema_version");
        return std::stoi(history::asText(rows->front().at(0)));
    }

    // What the listing, the trends and the documents say: the same before and after.
    std::vector<std::string> everything(RunHistory& history) {
        std::vector<std::string> said;
        auto runs = history.runs({});
        auto accuracy = history.runs({.benchmark = BenchmarkID::memoryStream});
        auto settings = history.settings(std::nullopt);
        EXPECT_TRUE(runs && accuracy && settings);
        if (!runs || !accuracy || !settings) return said;
        for (const auto& listed : *runs) {
            const auto& r = listed.run;
            said.push_back(std::to_string(r.runID) + " " + r.machineID + " " + r.hostname + " " +
                           r.startedAt + " " + r.endedAt + " " + r.mode + " " + r.title + " " +
                           std::to_string(r.completed) + "/" + std::to_string(r.total) + " " +
                           std::to_string(r.score) + " " + std::to_string(r.totalScore) + " " +
                           r.version.value_or("-") + " " + r.source);
            auto document = history.document(r.runID);
            EXPECT_TRUE(document && *document);
            if (document && *document) said.push_back(nlohmann::json::parse(**document).dump());
        }
        for (const auto& listed : *accuracy) {
            std::string passes;
            for (double score : listed.benchmark->passScores) passes += std::to_string(score) + " ";
            said.push_back(std::to_string(listed.run.runID) + " " + listed.benchmark->status.value_or("-") +
                           " " + passes);
        }
        for (const auto& setting : *settings) {
            said.push_back(std::to_string(setting.runID) + " " + setting.governor.value_or("-") + " " +
                           setting.kernel.value_or("-") + " " + setting.gpu.value_or("-") + " " +
                           std::to_string(setting.acOnline.value_or(false)));
        }
        return said;
    }

    TemporaryDirectory directory;
    std::unique_ptr<Backend> backend;
};

TEST_P(HistoryMigrationTest, AReadTakesTheOlderVersionAsItIsAndChangesNothing) {
    const std::filesystem::path file = backend->location().target;
    const std::string before = sqlite() ? readFile(file) : "";
    {
        auto history = open(false);
        const auto said = everything(history);
        ASSERT_EQ(said.size(), 4u * 4);  // four runs: each listed, its document, trend point and settings
        EXPECT_EQ(said[0].substr(0, 2), "4 ");
        EXPECT_NE(said[0].find("2027-01-15T12:00:00.000Z"), std::string::npos) << said[0];
        auto last = history.resolve("last", std::string("bench-2"));
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, 3);
    }
    EXPECT_EQ(storedVersion(), 1);
    if (sqlite()) {
        EXPECT_EQ(readFile(file), before) << "a read changed the file";
    }
}

TEST_P(HistoryMigrationTest, TheFirstWriterMigratesKeepingEveryRun) {
    std::vector<std::string> before;
    {
        auto history = open(false);
        before = everything(history);
    }
    auto history = open(true);
    EXPECT_EQ(storedVersion(), history::kSchemaVersion);
    EXPECT_EQ(everything(history), before);

    auto added = history.add(sampleEntry({.number = 9}));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->runID, 5);
    // Every later version's step ran too: the runs read their (empty) figures from the columns.
    for (std::int64_t run = 1; run <= 5; ++run) {
        auto figures = history.figures(run);
        ASSERT_TRUE(figures && *figures) << run;
        EXPECT_FALSE((*figures)->energy);
        for (const auto& result : (*figures)->results) EXPECT_FALSE(result.heldPace) << run;
    }
    auto session = backend->connect();
    if (sqlite()) {
        // Times became milliseconds since 1970, to the millisecond.
        auto kinds = session->query(
            "SELECT DISTINCT typeof(started_at) || typeof(ended_at) || "
            "typeof(recorded_at) FROM runs",
            {});
        ASSERT_TRUE(kinds);
        ASSERT_EQ(kinds->size(), 1u);
        EXPECT_EQ(history::asText(kinds->front().at(0)), "integerintegerinteger");
        auto first =
            session->query("SELECT first_run_at FROM machines WHERE machine_id = '0123456789abcdef'", {});
        ASSERT_TRUE(first && !first->empty());
        // 2027-01-15T09:00:00.000Z, the start of run 1.
        EXPECT_EQ(history::asInteger(first->front().at(0)), 1'800'003'600'000);
        auto stamp = session->query("PRAGMA user_version", {});
        ASSERT_TRUE(stamp);
        EXPECT_EQ(history::asInteger(stamp->front().at(0)), history::kSchemaVersion);
        auto check = session->query("PRAGMA foreign_key_check", {});
        ASSERT_TRUE(check);
        EXPECT_TRUE(check->empty()) << "the migration broke a reference";
    }
}

TEST_P(HistoryMigrationTest, AMigrationThatFailsHalfWayLeavesTheVersionBeforeWhole) {
    std::vector<std::string> before;
    {
        auto history = open(false);
        before = everything(history);
    }
    {
        // Something in the way of a late step of the migration.
        auto session = backend->connect();
        ASSERT_TRUE(
            session->execute(sqlite() ? "CREATE TABLE passes_v2 (x INTEGER)" : "DROP INDEX runs_by_time"));
    }
    history::Options options;
    auto failed = RunHistory::open(backend->location(), options);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, history::ErrorKind::failed) << failed.error().message;
    EXPECT_EQ(storedVersion(), 1);
    auto history = open(false);
    EXPECT_EQ(everything(history), before);
    if (sqlite()) {
        auto session = backend->connect();
        auto kinds = session->query("SELECT DISTINCT typeof(started_at) FROM runs", {});
        ASSERT_TRUE(kinds);
        EXPECT_EQ(history::asText(kinds->front().at(0)), "text") << "a step of the failed migration stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryMigrationTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
