// A PostgreSQL history under the faults a lab's server brings: a backend that stops answering,
// URLs whose passwords libpq reads in surprising ways, texts it cannot store, and a role that
// may only read. Against a real server (TALLYFORGE_TEST_POSTGRESQL), apart from the masking.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>

#include "history/history_location.h"
#include "history/history_test_support.h"
#include "history/postgres_connection.h"
#include "history/postgres_conninfo.h"
#include "history/run_entry.h"
#include "history/run_recording.h"
#include "platform/file_descriptor.h"

namespace tallyforge::testing {
namespace {

using history::ErrorKind;
using history::RunHistory;
using namespace std::chrono_literals;

// Far past every bound these tests set: reaching it means the client waited on a stopped server.
constexpr auto kHung = 30s;

TEST(PostgreSQLMaskingTest, NoFormOfAPasswordIsShown) {
    struct Case {
        std::string text;
        std::string shown;
        // As written and as meant; none may be shown. (The pieces libpq makes of a password it
        // cannot read are never in a message: such a URL is refused before libpq is asked.)
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        // Percent-encoded, as a URL should carry it.
        {"postgresql://lab:p%40ss%3Aw%2Frd%3Fx%231@db.lab/bench",
         "postgresql://lab:***@db.lab/bench",
         {"p%40ss%3Aw%2Frd%3Fx%231", "p@ss:w/rd?x#1"}},
        {"postgresql://lab:%70%61ssword9@db.lab/bench",
         "postgresql://lab:***@db.lab/bench",
         {"%70%61ssword9", "password9"}},
        // Unencoded: libpq cannot read it, or reads part of it as a host or a path.
        {"postgresql://lab:p@ss:w/rd?x#1@db.lab/bench",
         "postgresql://lab:***@db.lab/bench",
         {"p@ss:w/rd?x#1"}},
        {"postgresql://lab:open?sesame@db.lab/bench", "postgresql://lab:***@db.lab/bench", {"open?sesame"}},
        {"postgresql://lab:open/sesame@db.lab/bench", "postgresql://lab:***@db.lab/bench", {"open/sesame"}},
        {"postgresql://lab:p@ssword@db.lab/bench", "postgresql://lab:***@db.lab/bench", {"p@ssword"}},
        {"postgresql://lab:100%@db.lab/bench", "postgresql://lab:***@db.lab/bench", {"100%"}},
        // Parameters, alone and beside the user part's (which they override).
        {"postgresql://lab@db.lab/bench?password=p@ss:w/rd?x%231&sslmode=require",
         "postgresql://lab@db.lab/bench?password=***&sslmode=require",
         {"p@ss:w/rd?x%231", "p@ss:w/rd?x#1"}},
        {"postgresql://lab:first-one@/bench?host=/run/pg&password=second-one",
         "postgresql://lab:***@/bench?host=/run/pg&password=***",
         {"first-one", "second-one"}},
        {"postgres://db.lab/bench?sslpassword=key-word&sslmode=verify-full",
         "postgres://db.lab/bench?sslpassword=***&sslmode=verify-full",
         {"key-word"}},
        {"postgresql://lab:s3cret-word@h1:5432,h2/bench",
         "postgresql://lab:***@h1:5432,h2/bench",
         {"s3cret-word"}},
        // key=value words, quoted and escaped.
        {"host=db.lab password=s3cret-word user=lab", "host=db.lab password=*** user=lab", {"s3cret-word"}},
        {"host=db.lab password = 'se cr\\'et' user=lab",
         "host=db.lab password = *** user=lab",
         {"se cr\\'et", "se cr'et"}},
        {"sslpassword=key-word host=db.lab password=s3cret-word",
         "sslpassword=*** host=db.lab password=***",
         {"key-word", "s3cret-word"}},
        // Nothing to hide.
        {"postgresql://lab@db.lab/bench", "postgresql://lab@db.lab/bench", {}},
        {"postgresql://db.lab:5432/bench?user=x@corp", "postgresql://db.lab:5432/bench?user=x@corp", {}},
        {"postgresql://lab:s3cret-word@/at%40home?host=/run/pg",
         "postgresql://lab:***@/at%40home?host=/run/pg",
         {"s3cret-word"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(history::maskedURL(c.text), c.shown);
        // A message repeating any form of it, as libpq's may, has it hidden too.
        const auto secrets = history::connectionSecrets(c.text);
        for (const auto& secret : c.secrets) {
            const std::string message =
                history::withoutSecrets("server said: " + secret + " / " + c.text, secrets, c.text);
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }
}

TEST(PostgreSQLMaskingTest, AnUnreadableURLIsRefusedWithoutRepeatingItsPassword) {
    TemporaryDirectory directory;
    struct Case {
        std::string url;
        std::vector<std::string> secrets;
    };
    const std::string host = "?host=" + (directory.path() / "no-server").string();
    const Case cases[] = {
        {"postgresql://lab:p@ss:w/rd?x#1@/bench" + host, {"p@ss", "ss:w", "x#1"}},
        {"postgresql://lab:open/sesame@/bench" + host, {"open", "sesame"}},
        {"postgresql://lab:100%@/bench" + host, {"100%"}},
        {"postgresql://lab:p%40ss%3Aw@/bench" + host, {"p%40ss%3Aw", "p@ss:w"}},
        {"postgresql://lab@/bench" + host + "&password=open?sesame", {"open?sesame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto session = history::openPostgreSQL(c.url, 1000ms);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().kind, ErrorKind::unopenable);
        EXPECT_FALSE(session.error().message.empty());
        for (const auto& secret : c.secrets)
            EXPECT_EQ(session.error().message.find(secret), std::string::npos) << session.error().message;
    }
}

TEST(PostgreSQLMaskingTest, AnEncodedAtSignInADatabaseNameIsNoMisreadPassword) {
    TemporaryDirectory directory;
    const std::string url =
        "postgresql://lab:s3cret-word@/at%40home?host=" + (directory.path() / "none").string();
    const auto secrets = history::connectionSecrets(url);
    EXPECT_TRUE(secrets.readable);
    EXPECT_FALSE(secrets.misread);
    auto session = history::openPostgreSQL(url, 1000ms);
    ASSERT_FALSE(session);
    // It got as far as looking for the server.
    EXPECT_NE(session.error().message.find("No such file"), std::string::npos) << session.error().message;
}

// A Unix socket that takes connections and never says a word: a server that hangs at login.
class SilentServer {
public:
    explicit SilentServer(const std::filesystem::path& directory)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (directory / ".s.PGSQL.5432").string();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (!fd_ || ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_.get(), 8) != 0)
            throw std::runtime_error("no silent server");
    }
    // Closing the socket resets what waits in its queue: a client stuck on it wakes up.
    void close() { fd_.reset(); }

private:
    FileDescriptor fd_;
};

TEST(PostgreSQLBoundTest, ConnectingToAServerThatSaysNothingEndsAtTheBound) {
    TemporaryDirectory directory;
    SilentServer server(directory.path());
    // connect_timeout=0 is libpq's "wait for ever"; the history's bound holds all the same.
    const std::string url = "postgresql://lab@/bench?connect_timeout=0&host=" + directory.path().string();
    auto opening = std::async(std::launch::async, [&] { return history::openPostgreSQL(url, 1000ms); });
    if (opening.wait_for(kHung) != std::future_status::ready) {
        server.close();
        FAIL() << "connecting waited on a silent server";
    }
    const auto session = opening.get();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind, ErrorKind::unopenable);
    EXPECT_NE(session.error().message.find("did not answer"), std::string::npos) << session.error().message;
}

class PostgreSQLServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Backend::available("postgresql"))
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        backend = Backend::make("postgresql", directory);
    }
    void TearDown() override {
        resumeStopped();
        backend.reset();
    }

    // The history's own session other than `except`: the backend serving it, by its process id.
    pid_t backendOfHistory() {
        auto session = backend->connect();
        auto rows = session->query(
            "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
            "AND backend_type = 'client backend'",
            {});
        if (!rows || rows->size() != 1) {
            ADD_FAILURE() << "not one session of the history: "
                          << (rows ? std::to_string(rows->size()) : rows.error().message);
            return 0;
        }
        return static_cast<pid_t>(history::asInteger(rows->front().at(0)));
    }
    // Stops the backend, as a frozen server would be; TearDown lets it go on.
    void stopBackend(pid_t pid) {
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        stopped = pid;
    }
    void resumeStopped() {
        if (stopped > 0) ::kill(stopped, SIGCONT);
        stopped = 0;
    }

    TemporaryDirectory directory;
    std::filesystem::path temporary = directory.path() / "tmp";
    ScopedEnvironment tmpdir{"TMPDIR", temporary.c_str()};
    std::unique_ptr<Backend> backend;
    pid_t stopped = 0;
};

TEST_F(PostgreSQLServerTest, AStoppedServerCostsARunNothingAndHoldsTheWriterNoLongerThanTheBound) {
    for (int number : {1, 2})
        ASSERT_TRUE(history::recordRun(backend->location(), sampleEntry({.number = number})).added);
    const auto entry = sampleEntry({.number = 3});
    history::Options options;
    options.timeout = 1000ms;
    // Everything of the run is sent; then the server stops before it answers the commit.
    options.beforeCommit = [&] { stopBackend(backendOfHistory()); };
    auto writing = std::async(std::launch::async,
                              [&] { return history::recordRun(backend->location(), entry, options); });
    if (writing.wait_for(kHung) != std::future_status::ready) {
        resumeStopped();
        FAIL() << "the write waited on a stopped server";
    }
    const auto report = writing.get();
    ASSERT_FALSE(report.added) << report.message();
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->kind, ErrorKind::disconnected) << report.error->message;
    EXPECT_NE(report.error->message.find("did not answer"), std::string::npos) << report.error->message;
    ASSERT_TRUE(report.rescueFile) << report.message();
    EXPECT_NE(report.message().find(report.rescueFile->string()), std::string::npos) << report.message();
    EXPECT_EQ(readFile(*report.rescueFile), entry.documentText);

    // Once the server goes on, the rescued run goes in exactly once: the commit it may still
    // have taken and the import meet on the run's key.
    resumeStopped();
    auto rescued = history::runEntry(readFile(*report.rescueFile), "import");
    ASSERT_TRUE(rescued) << rescued.error();
    const auto imported = history::recordRun(backend->location(), *rescued);
    ASSERT_TRUE(imported.added) << imported.message();
    EXPECT_EQ(runCount(*backend), 3);
}

TEST_F(PostgreSQLServerTest, AReadOnAStoppedServerEndsAtTheBoundAndTheSessionStaysClosed) {
    ASSERT_TRUE(history::recordRun(backend->location(), sampleEntry({.number = 1})).added);
    history::Options options;
    options.timeout = 1000ms;
    options.create = false;
    auto history = RunHistory::open(backend->location(), options);
    ASSERT_TRUE(history) << history.error().message;
    stopBackend(backendOfHistory());
    auto listing = std::async(std::launch::async, [&] { return history->runs({}); });
    if (listing.wait_for(kHung) != std::future_status::ready) {
        resumeStopped();
        FAIL() << "the listing waited on a stopped server";
    }
    const auto listed = listing.get();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, ErrorKind::disconnected) << listed.error().message;
    // Nothing more goes through it, even once the server is back: no second wait.
    resumeStopped();
    const auto again = history->document(1);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::disconnected) << again.error().message;
}

TEST_F(PostgreSQLServerTest, ASessionHoldsTheTimeoutsOfTheHistory) {
    auto session = history::openPostgreSQL(backend->location().target, 1500ms);
    ASSERT_TRUE(session) << session.error().message;
    auto rows = (*session)->query(
        "SELECT current_setting('lock_timeout'), current_setting('statement_timeout'), "
        "current_setting('idle_in_transaction_session_timeout')",
        {});
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(history::asText(rows->front().at(0)), "1500ms");
    EXPECT_EQ(history::asText(rows->front().at(1)), "1500ms");
    EXPECT_EQ(history::asText(rows->front().at(2)), "1min");
    // A statement past the bound is ended by the server, which says so.
    auto slow = (*session)->query("SELECT pg_sleep(5)", {});
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind, ErrorKind::locked) << slow.error().message;
    EXPECT_NE(slow.error().message.find("statement timeout"), std::string::npos) << slow.error().message;
}

class NulTextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(NulTextTest, ATextWithANulIsRefusedNotCut) {
    if (!Backend::available(GetParam()))
        GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
    TemporaryDirectory directory;
    const auto backend = Backend::make(GetParam(), directory);
    ASSERT_TRUE(history::recordRun(backend->location(), sampleEntry({.number = 1})).added);
    const std::string nul("before\0after", 12);
    const std::vector<std::function<void(nlohmann::json&)>> changes = {
        [&](nlohmann::json& run) { run["summary"]["title"] = nul; },
        [&](nlohmann::json& run) { run["results"][0]["notes"] = {nul}; },
        [&](nlohmann::json& run) { run["machine"][0]["value"] = nul; },
    };
    int number = 2;
    for (const auto& change : changes) {
        auto document = nlohmann::json::parse(sampleRunText({.number = number++}));
        change(document);
        auto entry = history::runEntry(document.dump(), "import");
        ASSERT_TRUE(entry) << entry.error();
        auto history = RunHistory::open(backend->location());
        ASSERT_TRUE(history) << history.error().message;
        const auto added = history->add(*entry);
        ASSERT_FALSE(added) << "a text with a NUL was kept as run " << added->runID;
        EXPECT_EQ(added.error().kind, ErrorKind::invalid);
        EXPECT_NE(added.error().message.find("NUL"), std::string::npos) << added.error().message;
    }
    EXPECT_EQ(runCount(*backend), 1);  // nothing of a refused run is left
}

INSTANTIATE_TEST_SUITE_P(Backends, NulTextTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// The history's location as another role on the same server.
history::Location asRole(const history::Location& location, const std::string& role) {
    return history::locationFromText(location.target + "&user=" + role, location.defaultFile);
}

TEST_F(PostgreSQLServerTest, ARoleThatMayOnlyReadListsAnEmptyAndAFilledDatabase) {
    const std::string role = "tf_reader_" + std::to_string(getpid());
    auto admin = backend->connect();
    // Made of this test's own letters and digits, so it may stand in the statements.
    ASSERT_TRUE(admin->execute("CREATE ROLE " + role + " LOGIN"));
    struct DropRole {  // NOLINT(cppcoreguidelines-special-member-functions): a scope guard
        history::Connection& admin;
        std::string role;
        ~DropRole() {
            (void)admin.execute("DROP OWNED BY " + role);
            (void)admin.execute("DROP ROLE " + role);
        }
    } dropRole{*admin, role};
    ASSERT_TRUE(admin->execute("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    const auto reader = asRole(backend->location(), role);
    history::Options read;
    read.create = false;

    auto empty = RunHistory::open(reader, read);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, ErrorKind::missing) << empty.error().message;
    auto tables =
        admin->query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'", {});
    ASSERT_TRUE(tables) << tables.error().message;
    EXPECT_EQ(history::asInteger(tables->front().at(0)), 0) << "a read created the tables";

    ASSERT_TRUE(history::recordRun(backend->location(), sampleEntry({.number = 1})).added);
    ASSERT_TRUE(admin->execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
    auto filled = RunHistory::open(reader, read);
    ASSERT_TRUE(filled) << filled.error().message;
    auto runs = filled->runs({});
    ASSERT_TRUE(runs) << runs.error().message;
    EXPECT_EQ(runs->size(), 1u);
}

}  // namespace
}  // namespace tallyforge::testing
