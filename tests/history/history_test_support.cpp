/*
 * Builds what the history tests share: temporary directories, sample runs and one interface over
 * two database back ends. A sample run is made as a report in JSON text and then parsed into an
 * entry by the history code itself, so tests feed in the same form an import would. Backend::make
 * picks SQLite, with a file under the test's directory, or PostgreSQL, with a database of its own
 * on the server named by an environment variable. Callers ask Backend::available first, since the
 * PostgreSQL back end needs that variable. The directory must outlive the sessions opened on files
 * inside it.
 */
#include "history/history_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "history/postgres_connection.h"
#include "history/run_entry.h"
#include "history/sqlite_connection.h"
#include "platform/temp_directory.h"
#include "platform/uuid.h"
#include "run/run_report.h"
#include "run/run_summary.h"

namespace tallyforge::testing {

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable string, and `pattern`
    // holds the real path afterwards. The directory is made with mode 0700, closed to other users
    // until a test widens it.
    std::string pattern = (std::filesystem::temp_directory_path() / "tf-history-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    removeTree(path_);
}

std::string sampleRunText(const SampleRun& run) {
    // Higher numbers start later: run 3 starts three hours after the epoch, two hours after run 1.
    const WallTime started = WallTime(run.epoch) + std::chrono::hours(run.number);
    BenchmarkRows rows;
    for (std::size_t i = 0; i < run.ids.size(); ++i) {
        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        // Scores tell runs and benchmarks apart: the second benchmark of run 2 gets 2000 + 1 +
        // 0.25 = 2001.25. A quarter is exact in binary, so tests may compare with ==.
        outcome.score = 1000.0 * run.number + static_cast<double>(i) + 0.25;
        outcome.primary = {"Rate", std::to_string(100 + run.number), "units/s"};
        outcome.duration = 15;
        outcome.detail = "sample detail";
        rows[run.ids[i]] = BenchmarkRowState{TestRunState::done, outcome};
    }
    const RunSummary summary =
        makeRunSummary(runSummaryTitle(run.ids.size(), run.accuracy), run.ids, rows,
                       {started, 61.0, std::nullopt, started + std::chrono::seconds(30)});
    std::vector<MachineRow> machine = {{"CPU", "Sample CPU"}, {"Cores", "4 logical cores"}};
    if (run.gpu) machine.push_back({std::string(SystemSnapshot::Labels::gpu), *run.gpu});
    auto report = resultsJSON(rows, run.ids, summary, totalScore(rows), machine);
    report["conditions"] = {{"machine", {{"kernelRelease", run.kernel}}}};
    if (run.governor || run.acOnline) {
        auto& start = report["conditions"]["start"];
        // Written even when only acOnline was given; the governor is then an empty string. With
        // neither given, the report has no "start" at all.
        start["cpu"]["policies"] = {{{"name", "policy0"}, {"governor", run.governor.value_or("")}}};
        if (run.acOnline)
            start["power"] = {{"acOnline", *run.acOnline}, {"batteryDischarging", !*run.acOnline}};
    }
    for (auto& result : report["results"]) {
        const double score = result["outcome"]["score"].get<double>();
        result["conditions"] = {{"stealPercent", 0.5}};
        result["passes"] = nlohmann::ordered_json::array();
        // An accuracy run has three passes, each one point above the last: the first benchmark of
        // run 1 gives 1000.25, 1001.25 and 1002.25.
        for (int pass = 0; pass < (run.accuracy ? 3 : 1); ++pass) {
            result["passes"].push_back({{"status", "ok"},
                                        {"score", score + pass},
                                        {"primaryValue", "100"},
                                        {"primaryUnit", "units/s"},
                                        {"testFileCachedPercent", nullptr}});
        }
        result["notes"] = {"the machine was busy"};
    }
    // Without these facts the report carries no run ID or host name, as in a file that never
    // recorded them.
    if (run.withRunFacts) {
        history::RunFacts facts;
        // Pads the number to twelve digits, so run 7 ends in 000000000007 and the same number
        // gives the same ID each time. An int has at most eleven characters, sign included, so the
        // subtraction cannot wrap.
        facts.runID = "00000000-0000-4000-8000-" + std::string(12 - std::to_string(run.number).size(), '0') +
                      std::to_string(run.number);
        facts.startedAt = started;
        facts.endedAt = started + std::chrono::seconds(30);
        facts.accuracy = run.accuracy;
        facts.version = "1.0";
        facts.machine = {run.machineID, run.hostname, "Sample CPU"};
        history::addRunFacts(report, facts);
    }
    return report.dump(2);
}

// Throws because a gtest ASSERT cannot be used in a function that returns a value.
history::RunEntry sampleEntry(const SampleRun& run, const std::string& source) {
    auto entry = history::runEntry(sampleRunText(run), source);
    if (!entry) throw std::runtime_error("sample run refused: " + entry.error());
    return *entry;
}

namespace {

class SQLiteBackend final : public Backend {
public:
    explicit SQLiteBackend(const TemporaryDirectory& directory)
        : file_(directory.path() / "data" / "history.sqlite3"), directory_(directory.path()) {}
    std::string name() const override { return "sqlite"; }
    history::Location location() const override { return history::locationFromText(file_.string(), file_); }
    history::Location unopenableLocation() const override {
        // Its directory would have to be made inside a regular file.
        const auto blocker = directory_ / "not-a-directory";
        // The temporary stream closes at the end of the statement, so the regular file is in place
        // before the location is used.
        std::ofstream(blocker) << "x";
        return history::locationFromText((blocker / "history.sqlite3").string(), file_);
    }
    // The lock lasts as long as the returned pointer: the shared_ptr<void> still deletes the
    // connection by its real type, and closing it ends the transaction. A failed begin is reported
    // as a test failure, but the pointer is returned all the same.
    std::shared_ptr<void> holdWriteLock() override {
        auto session = connect();
        if (auto begun = session->beginWrite(); !begun) ADD_FAILURE() << begun.error().message;
        return std::shared_ptr<history::Connection>(std::move(session));
    }
    // Takes the name of one of the history's own tables with other columns. Call it before a
    // history is opened there, while the name is still free.
    void makeForeign() override {
        auto session = connect();
        (void)session->execute("CREATE TABLE runs (id INTEGER PRIMARY KEY, what TEXT)");
        (void)session->execute("INSERT INTO runs (what) VALUES ('theirs')");
    }
    // Each call opens a new session, separate from any RunHistory under test, so a test sees what
    // was really committed.
    std::unique_ptr<history::Connection> connect() override {
        auto session = history::openSQLite(file_, true, std::chrono::milliseconds(5000));
        if (!session) throw std::runtime_error(session.error().message);
        return std::move(*session);
    }
    std::filesystem::path rescueDirectory() const override { return file_.parent_path(); }

private:
    std::filesystem::path file_;
    std::filesystem::path directory_;
};

// A variable set to nothing counts as not set.
const char* serverURL() {
    const char* url = std::getenv("TALLYFORGE_TEST_POSTGRESQL");
    return url && *url ? url : nullptr;
}

// The server's URL with its database replaced by `database`.
std::string withDatabase(const std::string& url, const std::string& database) {
    const auto authority = url.find("://") + 3;
    const auto path = std::min(url.find_first_of("/?", authority), url.size());
    const auto query = std::min(url.find('?', authority), url.size());
    return url.substr(0, path) + "/" + database + url.substr(query);
}

// Each object creates a database in its constructor and drops it in its destructor, so tests
// sharing one server do not see each other's rows.
class PostgreSQLBackend final : public Backend {
public:
    explicit PostgreSQLBackend(const TemporaryDirectory& directory) : directory_(directory.path()) {
        const Uuid id = makeUuidV4();
        database_ = "tf_test_";
        // Six random bytes become twelve hex digits, high half first: byte 0xA7 adds "a7".
        for (std::size_t i = 0; i < 6; ++i) {
            static constexpr char kHex[] = "0123456789abcdef";
            database_ += kHex[id.bytes[i] >> 4];
            database_ += kHex[id.bytes[i] & 15];
        }
        // Made of hex digits this test chose, so it may stand in the statement.
        admin([&](history::Connection& c) { return c.execute("CREATE DATABASE " + database_); });
    }
    // A copy would drop the same database a second time, while the other object might still be
    // using it.
    PostgreSQLBackend(const PostgreSQLBackend&) = delete;
    PostgreSQLBackend& operator=(const PostgreSQLBackend&) = delete;
    // A throw here ends the test run loudly, which is what a test database left behind deserves.
    ~PostgreSQLBackend() override {  // NOLINT(bugprone-exception-escape)
        admin([&](history::Connection& c) {
            // FORCE ends sessions that are still connected, which would otherwise make the server
            // refuse the drop.
            return c.execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        });
    }
    std::string name() const override { return "postgresql"; }
    history::Location location() const override {
        return history::locationFromText(withDatabase(serverURL(), database_),
                                         directory_ / "default" / "history.sqlite3");
    }
    history::Location unopenableLocation() const override {
        // A host that is a path makes libpq look for a Unix socket in that directory. It is never
        // created, so no server can answer.
        return history::locationFromText(
            "postgresql://nobody:secret-word@/tallyforge?host=" + (directory_ / "no-server-here").string(),
            directory_ / "default" / "history.sqlite3");
    }
    std::shared_ptr<void> holdWriteLock() override {
        auto session = connect();
        if (auto begun = session->beginWrite(); !begun) ADD_FAILURE() << begun.error().message;
        // PostgreSQL accepts LOCK TABLE only inside a transaction, so beginWrite comes first. This
        // mode blocks even a plain SELECT on the table, and the table must already exist.
        if (auto locked = session->execute("LOCK TABLE runs IN ACCESS EXCLUSIVE MODE"); !locked)
            ADD_FAILURE() << locked.error().message;
        return std::shared_ptr<history::Connection>(std::move(session));
    }
    void makeForeign() override {
        auto session = connect();
        (void)session->execute("CREATE TABLE runs (id BIGINT PRIMARY KEY, what TEXT)");
        (void)session->execute("INSERT INTO runs (id, what) VALUES (1, 'theirs')");
    }
    std::unique_ptr<history::Connection> connect() override {
        auto session = history::openPostgreSQL(location().target, std::chrono::milliseconds(5000));
        if (!session) throw std::runtime_error(session.error().message);
        return std::move(*session);
    }
    std::filesystem::path rescueDirectory() const override { return directory_ / "default"; }

private:
    void admin(const std::function<Expected<void, history::Error>(history::Connection&)>& work) {
        // Connects to the database in the server's own URL, because the test database does not
        // exist yet when it is created and cannot be dropped from a session inside it. The role in
        // that URL needs the right to create databases.
        auto session = history::openPostgreSQL(serverURL(), std::chrono::milliseconds(5000));
        if (!session) throw std::runtime_error("no test server: " + session.error().message);
        if (auto done = work(**session); !done) throw std::runtime_error(done.error().message);
    }

    std::filesystem::path directory_;
    std::string database_;
};

}  // namespace

bool Backend::available(const std::string& name) {
    return name == "sqlite" || serverURL() != nullptr;
}

// Any name but "sqlite" means PostgreSQL, here as in available().
std::unique_ptr<Backend> Backend::make(const std::string& name, const TemporaryDirectory& directory) {
    if (name == "sqlite") return std::make_unique<SQLiteBackend>(directory);
    return std::make_unique<PostgreSQLBackend>(directory);
}

std::int64_t runCount(Backend& backend) {
    auto session = backend.connect();
    auto rows = session->query("SELECT COUNT(*) FROM runs", {});
    if (!rows) throw std::runtime_error(rows.error().message);
    // COUNT(*) returns one row even for an empty table, so front() is valid.
    return history::asInteger(rows->front().at(0));
}

std::vector<std::filesystem::path> rescueFiles(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a directory that does not exist gives an empty list instead of an
    // exception. The order of the files is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().filename().string().find(".rescue-") != std::string::npos)
            files.push_back(entry.path());
    }
    return files;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// the same as an empty file.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tallyforge::testing
