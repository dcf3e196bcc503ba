// Reading a history changes nothing and works wherever the file can be read: an empty file stays
// empty, a read-only directory is no obstacle, a damaged version is named for what it is, and
// every listing comes out of an index in its order.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "history/history_test_support.h"
#include "history/sql_connection.h"
#include "history/sqlite_connection.h"

namespace tallyforge::testing {
namespace {

using history::RunHistory;

// Sets only the create flag and leaves the other options at their defaults. keepRuns opens without
// these options because it has to make the file first.
history::Options reading() {
    history::Options options;
    options.create = false;
    return options;
}

// Sorted because directory_iterator gives no fixed order, and the tests compare whole lists. Side
// files a read leaves behind show up here too.
std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What `read` says when run by a user who may not write where the history is: root's writes go
// anywhere, so root runs it in a child as "nobody".
std::string asAReader(const std::function<std::string()>& read) {
    // Permission bits already bind an ordinary user, so the read runs in this process. Each
    // failure below comes back as text, which then shows up in the caller's comparison.
    if (::geteuid() != 0) return read();
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return "no user nobody";
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // The group goes first: once the user ID is no longer root's, the process may not change
        // its group.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(2);
        const std::string said = read();
        (void)!::write(channel[1], said.data(), said.size());
        // _exit skips the exit handlers and the stdio buffers inherited from the parent, which
        // would otherwise run or be flushed twice.
        _exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[4096];
    // read returns 0 only when no write end is left open, hence the parent's close above. Draining
    // the pipe before waitpid keeps a child with a long message from blocking on a full pipe while
    // the parent waits for it.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The number shown is the raw wait status, not the exit code: on Linux, exit code 2 appears as
    // 512.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the reader failed: " + std::to_string(status);
    return said;
}

// How many runs a read of `file` lists, or why it could not.
std::string listing(const std::filesystem::path& file) {
    // Success and failure both become one string, because text is all that asAReader can carry
    // back from its child.
    auto history = RunHistory::open(history::locationFromText(file.string(), file), reading());
    if (!history) return history.error().message;
    auto runs = history->runs({});
    if (!runs) return runs.error().message;
    return std::to_string(runs->size()) + " runs";
}

// The tests take write permission away from `data`, not from the temporary directory above it, so
// SetUp and TearDown only have to manage that one level.
class HistoryReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data);
        ::chmod(directory.path().c_str(), 0755);  // a reader of another user reaches the data
    }
    // Without write permission on the directory, its entries could not be deleted by an ordinary
    // user. This runs before the fixture's members are destroyed, so before the tree is removed.
    void TearDown() override { ::chmod(data.c_str(), 0755); }

    // The history is closed on return, so callers find a file with no session on it. A failed
    // ASSERT leaves only this function, not the test that called it.
    void keepRuns(const std::filesystem::path& at, int runs) {
        auto history = RunHistory::open(history::locationFromText(at.string(), at));
        ASSERT_TRUE(history) << history.error().message;
        for (int number = 1; number <= runs; ++number)
            ASSERT_TRUE(history->add(sampleEntry({.number = number})));
    }

    // Declared first because the two paths below are built from it.
    TemporaryDirectory directory;
    std::filesystem::path data = directory.path() / "data";
    std::filesystem::path file = data / "history.sqlite3";
};

TEST_F(HistoryReadingTest, AnEmptyFileIsNoHistoryYetAndStaysEmpty) {
    std::ofstream(file).close();
    // The second read would notice if the first had turned the empty file into something else.
    for (int read = 0; read < 2; ++read) {
        auto opened = RunHistory::open(history::locationFromText(file.string(), file), reading());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, history::ErrorKind::missing) << opened.error().message;
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "a read made the file a history";
    EXPECT_EQ(filesIn(data), std::vector<std::string>{"history.sqlite3"});
}

TEST_F(HistoryReadingTest, AHistoryInADirectoryThatCannotBeWrittenIsListed) {
    keepRuns(file, 2);
    const auto before = filesIn(data);
    // A log left beside the database would make this the case of the next test, so the closed
    // history must have left a single file.
    ASSERT_EQ(before, std::vector<std::string>{"history.sqlite3"});
    ::chmod(file.c_str(), 0644);
    ::chmod(data.c_str(), 0555);
    EXPECT_EQ(asAReader([&] { return listing(file); }), "2 runs");
    EXPECT_EQ(filesIn(data), before);
}

TEST_F(HistoryReadingTest, ALogThatCannotBeReadThereIsNamedForWhatItIs) {
    // A writer still open when the files were copied: its last run is only in the log.
    const auto elsewhere = directory.path() / "writer" / "history.sqlite3";
    std::filesystem::create_directories(elsewhere.parent_path());
    // This history is opened and closed first, so the tables and run 1 are in the main file. The
    // second writer below stays open, which keeps run 2 in the log.
    keepRuns(elsewhere, 1);
    auto writer = RunHistory::open(history::locationFromText(elsewhere.string(), elsewhere));
    ASSERT_TRUE(writer) << writer.error().message;
    ASSERT_TRUE(writer->add(sampleEntry({.number = 2})));
    std::filesystem::copy_file(elsewhere, file);
    std::filesystem::copy_file(elsewhere.string() + "-wal", file.string() + "-wal");
    // With an empty log the copy would hold nothing unread, and the checks below would prove
    // nothing.
    ASSERT_GT(std::filesystem::file_size(file.string() + "-wal"), 0u);
    ::chmod(file.c_str(), 0644);
    ::chmod((file.string() + "-wal").c_str(), 0644);
    ::chmod(data.c_str(), 0555);
    const std::string said = asAReader([&] { return listing(file); });
    // The message has to name the log and the directory it lies in. A bare "No such file" would
    // mislead, since both copied files exist.
    EXPECT_NE(said.find("write-ahead log"), std::string::npos) << said;
    EXPECT_NE(said.find(data.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("No such file"), std::string::npos) << said;
}

// The listing, last and previous, the trend and its settings, for one machine and every one,
// and a run's figures.
TEST_F(HistoryReadingTest, EveryListingComesInTheOrderOfAnIndex) {
    keepRuns(file, 3);
    {
        // The fourth run added gets run number 4 in the database, whatever its sample number 7
        // says; the figures loop below relies on that. The block closes the writer before the
        // reading starts.
        auto history = RunHistory::open(history::locationFromText(file.string(), file));
        ASSERT_TRUE(history);
        ASSERT_TRUE(
            history->add(sampleEntry({.number = 7, .machineID = "fedcba9876543210", .hostname = "bench-2"})));
    }
    // Owns its text and values, because the callback receives only views, which need not outlive
    // the call.
    struct Statement {
        std::string sql;
        std::vector<history::Value> parameters;
    };
    std::vector<Statement> seen;
    history::Options options = reading();
    options.onStatement = [&](std::string_view sql, std::span<const history::Value> parameters) {
        seen.push_back({std::string(sql), {parameters.begin(), parameters.end()}});
    };
    auto history = RunHistory::open(history::locationFromText(file.string(), file), options);
    ASSERT_TRUE(history) << history.error().message;
    // Drops whatever opening the history ran, so that only the statements of the listings are
    // judged.
    seen.clear();
    for (const std::optional<std::string>& machine :
         {std::optional<std::string>(), std::optional<std::string>("bench-1")}) {
        ASSERT_TRUE(history->runs({.machine = machine}));
        ASSERT_TRUE(history->runs({.machine = machine, .benchmark = BenchmarkID::memoryStream}));
        ASSERT_TRUE(history->resolve("last", machine));
        ASSERT_TRUE(history->resolve("previous", machine));
        ASSERT_TRUE(history->settings(machine));
    }
    // A run's figures: each table read along its key.
    for (const std::int64_t run : {1, 4}) {
        auto figures = history->figures(run);
        ASSERT_TRUE(figures && *figures) << run;
    }
    // A connection of its own, so the EXPLAIN queries do not pass through onStatement and grow
    // `seen` while it is being walked.
    auto session = history::openSQLite(file, false, std::chrono::milliseconds(1000));
    ASSERT_TRUE(session);
    int ordered = 0;
    for (const auto& statement : seen) {
        if (statement.sql.find("ORDER BY") == std::string::npos) continue;
        ++ordered;
        // EXPLAIN QUERY PLAN describes the statement without running it. The last column of each
        // row holds the text of the step, and "TEMP B-TREE" in it means SQLite sorts the rows
        // itself instead of reading them in index order.
        auto plan = (*session)->query("EXPLAIN QUERY PLAN " + statement.sql, statement.parameters);
        ASSERT_TRUE(plan) << plan.error().message;
        std::string steps;
        for (const auto& row : *plan) steps += history::asText(row.back()) + "\n";
        EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << statement.sql << "\n" << steps;
    }
    // Five calls for each of two machine filters make 10, and four ordered statements for each of
    // two runs make 8, so at least 18. Without this floor the loop could pass having checked
    // nothing.
    EXPECT_GE(ordered, 10 + 2 * 4);
}

// A version no Tallyforge writes is named as such, on both back ends, and left as it is.
class HistoryVersionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HistoryVersionTest, VersionZeroIsNamedForWhatItIs) {
    if (!Backend::available(GetParam()))
        GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
    TemporaryDirectory directory;
    auto backend = Backend::make(GetParam(), directory);
    // Opening creates the tables, so there is a version row for the UPDATE to change.
    ASSERT_TRUE(RunHistory::open(backend->location()));
    ASSERT_TRUE(
        backend->connect()->execute("UPDATE tallyforge_meta SET value = '0' WHERE key = 'schema_version'"));
    // Once as a reader and once as a writer that may create. Both must refuse in the same way.
    for (const bool write : {false, true}) {
        history::Options options;
        options.create = write;
        auto opened = RunHistory::open(backend->location(), options);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, history::ErrorKind::foreign);
        EXPECT_NE(opened.error().message.find("schema_version 0"), std::string::npos)
            << opened.error().message;
        // These words would mean the open had taken version 0 for a missing history and tried to
        // create its tables again.
        EXPECT_EQ(opened.error().message.find("already exists"), std::string::npos) << opened.error().message;
    }
    // Read over a fresh connection after both attempts, to show that neither of them rewrote the
    // version.
    auto version =
        backend->connect()->query("SELECT value FROM tallyforge_meta WHERE key = 'schema_version'", {});
    ASSERT_TRUE(version);
    EXPECT_EQ(history::asText(version->front().at(0)), "0");
}

// The parameter selects the back end and also becomes the test's name suffix, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryVersionTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tallyforge::testing
