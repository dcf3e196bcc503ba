// A history that version 2 wrote (a real run with its timelines, one without, one carrying the
// energy and percentile members), on both back ends: read as it is without being changed,
// migrated by the first writer with every run's figures filled from its stored JSON, left whole
// when the migration fails at its last step; and the timeline queries of docs/history.md run
// over it, so the documentation cannot drift from the tables.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "history/history_fixtures.h"
#include "history/history_test_support.h"
#include "history/run_figures.h"
#include "history/schema.h"
#include "history/sql_connection.h"
#include "run/held_pace.h"
#include "run/timeline_json.h"

namespace tallyforge::testing {
namespace {

using history::RunHistory;
using json = nlohmann::json;

constexpr int kRuns = 3;

class HistoryVersion3Test : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!Backend::available(GetParam())) {
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        }
        backend = Backend::make(GetParam(), directory);
        restoreFixture(*backend, "history-v2");
    }
    bool sqlite() const { return GetParam() == "sqlite"; }

    RunHistory open(bool write) {
        history::Options options;
        options.create = write;
        auto history = RunHistory::open(backend->location(), options);
        if (!history) throw std::runtime_error(history.error().message);
        return std::move(*history);
    }

    int storedVersion() {
        auto rows =
            backend->connect()->query("SELECT value FROM tallyforge_meta WHERE key = 'schema_version'", {});
        if (!rows || rows->empty()) throw std::runtime_error("no schema_version");
        return std::stoi(history::asText(rows->front().at(0)));
    }

    std::int64_t count(const std::string& sql) {
        auto rows = backend->connect()->query(sql, {});
        if (!rows) throw std::runtime_error(rows.error().message + "\n" + sql);
        return history::asInteger(rows->front().at(0));
    }

    // Whether the results table has `column`, asked of the back end's own catalogue.
    bool resultsHave(const std::string& column) {
        const history::Value name[] = {column};
        auto rows = backend->connect()->query(
            sqlite()
                ? "SELECT COUNT(*) FROM pragma_table_info('results') WHERE name = $1"
                : "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                  "AND table_name = 'results' AND column_name = $1",
            name);
        if (!rows) throw std::runtime_error(rows.error().message);
        return history::asInteger(rows->front().at(0)) > 0;
    }

    // What the listing, the documents and every run's figures say.
    std::vector<std::string> everything(RunHistory& history) {
        std::vector<std::string> said;
        auto runs = history.runs({});
        EXPECT_TRUE(runs);
        if (!runs) return said;
        for (const auto& listed : *runs) {
            const auto& r = listed.run;
            said.push_back(std::to_string(r.runID) + " " + r.hostname + " " + r.startedAt + " " + r.title +
                           " " + std::to_string(r.score) + " " + r.source);
            auto document = history.document(r.runID);
            EXPECT_TRUE(document && *document);
            if (document && *document) said.push_back(json::parse(**document).dump());
        }
        return said;
    }

    std::vector<history::RunFigures> figures(RunHistory& history) {
        std::vector<history::RunFigures> all;
        for (std::int64_t run = 1; run <= kRuns; ++run) {
            auto found = history.figures(run);
            EXPECT_TRUE(found && *found) << run;
            if (found && *found) all.push_back(std::move(**found));
        }
        return all;
    }

    // The held pace of each of a stored run's results, by the runner's rule on its stored timeline.
    std::vector<std::optional<double>> heldPaces(RunHistory& history, std::int64_t run) {
        std::vector<std::optional<double>> paces;
        auto document = history.document(run);
        if (!document || !*document) throw std::runtime_error("no document");
        const json root = json::parse(**document);
        for (const auto& result : root.at("results")) {
            std::optional<double> ratio;
            if (result.contains("timeline")) {
                const auto timeline = timelineFromJSON(result["timeline"]);
                EXPECT_TRUE(timeline);
                if (const auto pace = heldPace("", *timeline)) ratio = pace->ratio;
            }
            paces.push_back(ratio);
        }
        return paces;
    }

    TemporaryDirectory directory;
    std::unique_ptr<Backend> backend;
};

TEST_P(HistoryVersion3Test, AReadTakesVersionTwoAsItIsAndChangesNothing) {
    const std::filesystem::path file = backend->location().target;
    const std::string before = sqlite() ? readFile(file) : "";
    {
        auto history = open(false);
        EXPECT_EQ(everything(history).size(), 2u * kRuns);
        // Its figures come out of the JSON: the real run's Memory Stream slowed by a fifth.
        const auto all = figures(history);
        ASSERT_EQ(all.size(), 3u);
        ASSERT_EQ(all[0].results.size(), 2u);
        EXPECT_EQ(all[0].results[1].benchmark, "memoryStream");
        ASSERT_TRUE(all[0].results[1].heldPace);
        EXPECT_LT(*all[0].results[1].heldPace, 0.9);
        EXPECT_FALSE(all[1].results[0].heldPace);  // a run without timelines
        EXPECT_EQ(all[2].energy, (RunEnergy{1234.5, "CPU package + GPU"}));
    }
    EXPECT_EQ(storedVersion(), 2);
    EXPECT_FALSE(resultsHave("held_pace"));
    if (sqlite()) {
        EXPECT_EQ(readFile(file), before) << "a read changed the file";
    }
}

TEST_P(HistoryVersion3Test, TheFirstWriterMigratesFillingEveryRunsFiguresFromItsJSON) {
    std::vector<std::string> before;
    std::vector<history::RunFigures> figuresBefore;
    {
        auto history = open(false);
        before = everything(history);
        figuresBefore = figures(history);
    }
    auto history = open(true);
    EXPECT_EQ(storedVersion(), 3);
    EXPECT_EQ(everything(history), before);
    // Read from the columns now, they are what the JSON said.
    EXPECT_EQ(figures(history), figuresBefore);

    for (std::int64_t run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(run);
        const auto expected = heldPaces(history, run);
        const history::Value id[] = {run};
        auto stored = backend->connect()->query(
            "SELECT held_pace FROM results WHERE run_id = $1 ORDER BY position", id);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(history::isNull((*stored)[i].at(0)), !expected[i]);
            if (expected[i]) {
                EXPECT_DOUBLE_EQ(history::asNumber((*stored)[i].at(0)), *expected[i]);
            }
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM results WHERE held_pace < 0.9 AND run_id = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM results WHERE held_pace IS NOT NULL AND run_id = 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM percentiles"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM percentiles WHERE run_id = 3 AND name = 'read' AND count = 812345"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pass_energy WHERE run_id = 3"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pass_energy WHERE status = 'counter reset' AND joules IS NULL"), 2);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM results WHERE power = 'Present' AND power_basis = 'CPU package + GPU'"),
        2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs WHERE energy_joules = 1234.5"), 1);
    // The timelines of runs 1 and 3 (two results each), none of run 2.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT run_id) FROM timeline_samples"), 2);

    // A run written now fills them too, under the next number.
    auto added = history.add(sampleEntry({.number = 9}));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->runID, kRuns + 1);
    if (sqlite()) {
        auto stamp = backend->connect()->query("PRAGMA user_version", {});
        ASSERT_TRUE(stamp);
        EXPECT_EQ(history::asInteger(stamp->front().at(0)), 3);
        auto check = backend->connect()->query("PRAGMA foreign_key_check", {});
        ASSERT_TRUE(check);
        EXPECT_TRUE(check->empty()) << "the migration broke a reference";
    }
}

TEST_P(HistoryVersion3Test, AMigrationThatFailsAtItsLastStepLeavesVersionTwoWhole) {
    std::vector<std::string> before;
    {
        auto history = open(false);
        before = everything(history);
    }
    {
        // Something in the way of filling the figures, after every table of version 3 was made.
        auto session = backend->connect();
        if (sqlite()) {
            ASSERT_TRUE(
                session->execute("CREATE TRIGGER in_the_way BEFORE UPDATE ON results BEGIN SELECT "
                                 "RAISE(ABORT, 'in the way'); END"));
        } else {
            ASSERT_TRUE(
                session->execute("CREATE FUNCTION in_the_way() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN RAISE EXCEPTION 'in the way'; END $$"));
            ASSERT_TRUE(
                session->execute("CREATE TRIGGER in_the_way BEFORE UPDATE ON results FOR EACH ROW EXECUTE "
                                 "FUNCTION in_the_way()"));
        }
    }
    auto failed = RunHistory::open(backend->location());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, history::ErrorKind::failed) << failed.error().message;
    EXPECT_NE(failed.error().message.find("in the way"), std::string::npos) << failed.error().message;
    EXPECT_EQ(storedVersion(), 2);
    EXPECT_FALSE(resultsHave("held_pace"));
    EXPECT_EQ(
        count(sqlite() ? "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('percentiles', 'pass_energy', "
                         "'timeline_samples')"
                       : "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                         "current_schema() AND table_name IN ('percentiles', 'pass_energy', "
                         "'timeline_samples')"),
        0);
    auto history = open(false);
    EXPECT_EQ(everything(history), before);
}

// A pass taken out of the tables by hand, its run's JSON still naming it: the migration fills
// everything else rather than failing on the reference, which would stop every later run.
TEST_P(HistoryVersion3Test, APassTakenOutByHandDoesNotStopTheMigration) {
    ASSERT_TRUE(
        backend->connect()->execute("DELETE FROM passes WHERE run_id = 3 AND benchmark_id = 'cpuInteger'"));
    auto history = open(true);
    EXPECT_EQ(storedVersion(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pass_energy WHERE run_id = 3 AND benchmark_id = 'cpuInteger'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pass_energy WHERE run_id = 3 AND benchmark_id = 'memoryStream'"),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM percentiles WHERE run_id = 3"), 3);
}

// The blocks of docs/history.md marked "<!-- checked: BACKEND -->" just above them.
std::vector<std::string> documentedQueries(const std::string& backend) {
    std::ifstream in(std::filesystem::path(TALLYFORGE_TEST_DATA_DIR) / ".." / ".." / "docs" / "history.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string docs = text.str();
    std::vector<std::string> queries;
    const std::string marker = "<!-- checked: " + backend + " -->";
    for (auto at = docs.find(marker); at != std::string::npos; at = docs.find(marker, at + 1)) {
        const auto open = docs.find("```", at);
        const auto body = docs.find('\n', open) + 1;
        const auto close = docs.find("```", body);
        queries.push_back(docs.substr(body, close - body));
    }
    return queries;
}

TEST_P(HistoryVersion3Test, TheDocumentedTimelineQueriesAnswerOverTheMigratedHistory) {
    auto history = open(true);
    const auto queries = documentedQueries(GetParam());
    ASSERT_EQ(queries.size(), 2u) << "docs/history.md marks a timeline query and a trend query";
    // The machine's last run is run 3, the same real run as run 1: its Memory Stream's timeline.
    auto document = history.document(3);
    ASSERT_TRUE(document && *document);
    const json root = json::parse(**document);
    const auto timeline = timelineFromJSON(root.at("results").at(1).at("timeline"));
    ASSERT_TRUE(timeline);
    for (std::string query : queries) {
        SCOPED_TRACE(query);
        // Grafana's template variables, as a dashboard fills them.
        query = std::regex_replace(query, std::regex("\\$host"), "vm");
        query = std::regex_replace(query, std::regex("\\$benchmark"), "memoryStream");
        auto rows = backend->connect()->query(query, {});
        ASSERT_TRUE(rows) << rows.error().message;
        if (query.find("timeline_samples") != std::string::npos) {
            ASSERT_EQ(rows->size(), timeline->samples.size());
            for (std::size_t i = 0; i < rows->size(); ++i) {
                EXPECT_DOUBLE_EQ(history::asNumber((*rows)[i].at(0)), timeline->samples[i].seconds);
                const auto& rate = timeline->samples[i].rate;
                EXPECT_EQ(history::isNull((*rows)[i].at(1)), !rate) << i;
                if (rate) {
                    EXPECT_DOUBLE_EQ(history::asNumber((*rows)[i].at(1)), *rate);
                }
            }
        } else {
            // The trend: the machine's two runs, oldest first, each with its held pace.
            ASSERT_EQ(rows->size(), 2u);
            for (const auto& row : *rows) {
                EXPECT_FALSE(history::isNull(row.at(1)));
                EXPECT_LT(history::asNumber(row.at(2)), 0.9);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryVersion3Test, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
