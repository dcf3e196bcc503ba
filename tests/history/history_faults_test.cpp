// Nothing lost and nothing half written: for every way the history can fail, the runs already
// in it stay, and the run that could not be written is in a rescue file the message names,
// which an import adds once the fault is gone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "history/history_test_support.h"
#include "history/run_entry.h"
#include "history/run_recording.h"
#include "history/schema.h"

namespace tallyforge::testing {
namespace {

using history::ErrorKind;
using history::RunHistory;

// Each value picks one case of NoRunIsLost, which sets the fault up itself; fullDisk runs for
// SQLite alone.
enum class Fault { unopenable, locked, foreign, newer, fullDisk, killed };

// Gives the second half of a test's name, so each result must be unique and hold only characters
// GoogleTest accepts there.
std::string faultName(Fault fault) {
    switch (fault) {
        case Fault::unopenable:
            return "unopenable";
        case Fault::locked:
            return "locked";
        case Fault::foreign:
            return "foreign";
        case Fault::newer:
            return "newer";
        case Fault::fullDisk:
            return "fullDisk";
        case Fault::killed:
            return "killed";
    }
    return "";
}

// Runs one fault against one backend, the pair coming from the test parameter. The helpers below
// hold what the cases share: the earlier runs, the look at the rescue file and the later import.
class HistoryFaultTest : public ::testing::TestWithParam<std::tuple<std::string, Fault>> {
protected:
    void SetUp() override {
        // A skip here returns before the backend is made, and GoogleTest then leaves the test body
        // out.
        if (!Backend::available(backendName())) {
            GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
        }
        backend = Backend::make(backendName(), directory);
        std::filesystem::create_directories(temporary);
    }
    std::string backendName() const { return std::get<0>(GetParam()); }
    Fault fault() const { return std::get<1>(GetParam()); }

    // Two runs already kept.
    void writeEarlierRuns() {
        // Numbers 1 and 2 are taken here, so the cases can use 3 as a run the history has not
        // seen.
        for (int number : {1, 2}) {
            const auto report = history::recordRun(backend->location(), sampleEntry({.number = number}));
            ASSERT_TRUE(report.added) << report.message();
        }
    }

    // The run that meets the fault is in its rescue file, whole, and the message says where.
    void expectRescued(const history::RecordReport& report, ErrorKind kind, const history::RunEntry& entry) {
        ASSERT_FALSE(report.added);
        ASSERT_TRUE(report.error);
        EXPECT_EQ(report.error->kind, kind) << report.error->message;
        ASSERT_TRUE(report.rescueFile) << report.message();
        EXPECT_NE(report.message().find(report.rescueFile->string()), std::string::npos) << report.message();
        // The whole text is compared, so a rescue file cut short fails as surely as a missing one.
        EXPECT_EQ(readFile(*report.rescueFile), entry.documentText);
        EXPECT_EQ(report.message().find("secret-word"), std::string::npos) << report.message();
    }

    // Once the fault is gone, the rescued run goes in by import, beside the earlier ones.
    void expectImportLands(const std::filesystem::path& rescued, std::int64_t runsBefore) {
        // Goes the way of an import: the file's text is parsed back into an entry and recorded at
        // the backend's normal location. That alreadyThere is false shows that the failed attempt
        // had not stored the run after all.
        auto entry = history::runEntry(readFile(rescued), "import");
        ASSERT_TRUE(entry) << entry.error();
        const auto report = history::recordRun(backend->location(), *entry);
        ASSERT_TRUE(report.added) << report.message();
        EXPECT_FALSE(report.added->alreadyThere);
        EXPECT_EQ(runCount(*backend), runsBefore + 1);
    }

    // Asks SQLite to check its own file, which answers with the single row "ok" when it finds no
    // damage.
    void expectConsistent() {
        if (backendName() != "sqlite") return;  // the server checks its own pages
        auto session = backend->connect();
        auto check = session->query("PRAGMA integrity_check", {});
        ASSERT_TRUE(check) << check.error().message;
        EXPECT_EQ(history::asText(check->front().at(0)), "ok");
    }

    // The order of these members matters: temporary is built from directory, and tmpdir from
    // temporary. Destruction runs backwards, so the backend goes before the directory it was made
    // with.
    TemporaryDirectory directory;
    std::filesystem::path temporary = directory.path() / "tmp";
    ScopedEnvironment tmpdir{"TMPDIR", temporary.c_str()};
    std::unique_ptr<Backend> backend;
};

TEST_P(HistoryFaultTest, NoRunIsLost) {
    // The run that meets the fault; number 3 follows the two from writeEarlierRuns.
    const auto entry = sampleEntry({.number = 3});
    history::Options quick;
    quick.timeout = std::chrono::milliseconds(300);

    switch (fault()) {
        case Fault::unopenable: {
            // The fault lies in this separate location, so nothing needs repair before the import,
            // which goes to the backend's own location and finds 0 runs there.
            const auto location = backend->unopenableLocation();
            const auto report = history::recordRun(location, entry, quick);
            expectRescued(report, ErrorKind::unopenable, entry);
            expectImportLands(*report.rescueFile, 0);
            break;
        }
        case Fault::locked: {
            writeEarlierRuns();
            // Declared outside the block because the checks need it after the lock is gone.
            history::RecordReport report;
            {
                // Held for the whole of recordRun and released at the closing brace; the count and
                // the import that follow need the history unlocked.
                const auto lock = backend->holdWriteLock();
                report = history::recordRun(backend->location(), entry, quick);
            }
            expectRescued(report, ErrorKind::locked, entry);
            EXPECT_EQ(runCount(*backend), 2);
            expectImportLands(*report.rescueFile, 2);
            break;
        }
        case Fault::foreign: {
            // No earlier runs are written here, as the database belongs to something else, and no
            // import follows, as it stays that way.
            backend->makeForeign();
            const auto report = history::recordRun(backend->location(), entry, quick);
            expectRescued(report, ErrorKind::foreign, entry);
            // Their table is as it was.
            auto session = backend->connect();
            auto theirs = session->query("SELECT what FROM runs", {});
            ASSERT_TRUE(theirs) << theirs.error().message;
            ASSERT_EQ(theirs->size(), 1u);
            EXPECT_EQ(history::asText(theirs->front().at(0)), "theirs");
            // The query has to fail: success would mean the table exists, and so that recordRun
            // had created it in their database.
            auto meta = session->query("SELECT COUNT(*) FROM tallyforge_meta", {});
            EXPECT_FALSE(meta) << "a foreign database was given the history's tables";
            break;
        }
        case Fault::newer: {
            writeEarlierRuns();
            {
                // The session ends with this block, before recordRun opens the history for itself.
                auto session = backend->connect();
                // One above the version this code knows is enough to count as newer. The value is
                // passed as text, and read back as text below.
                const history::Value newer[] = {std::to_string(history::kSchemaVersion + 1)};
                ASSERT_TRUE(session->execute(
                    "UPDATE tallyforge_meta SET value = $1 WHERE key = 'schema_version'", newer));
            }
            const auto report = history::recordRun(backend->location(), entry, quick);
            expectRescued(report, ErrorKind::newer, entry);
            auto session = backend->connect();
            auto version =
                session->query("SELECT value FROM tallyforge_meta WHERE key = 'schema_version'", {});
            ASSERT_TRUE(version);
            EXPECT_EQ(history::asText(version->front().at(0)), std::to_string(history::kSchemaVersion + 1))
                << "a newer history was rewritten";
            // The tables themselves are unchanged, only the version value is, so the two earlier
            // runs can still be counted. The history stays newer, hence no import here.
            EXPECT_EQ(runCount(*backend), 2);
            break;
        }
        case Fault::fullDisk: {
            if (backendName() != "sqlite") GTEST_SKIP() << "a test cannot fill the server's disk";
            writeEarlierRuns();
            // A writer whose files may grow only a little: it writes runs until one does not fit,
            // then says how many went in and where the one that did not went.
            int channel[2];
            ASSERT_EQ(pipe(channel), 0);
            // The size limit is set in a child because it binds the whole process, and a lowered
            // hard limit cannot in general be raised again. The parent stays free to import the
            // rescued run later.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(channel[0]);
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
                // 524288 bytes, soft and hard alike. The limit holds for each file by itself, not
                // for their sum, so a small rescue file can still be written when the database can
                // grow no further.
                const rlimit limit{rlim_t{512} * 1024, rlim_t{512} * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::string line;
                // Starts after the two earlier runs. The upper bound ends the loop should no write
                // ever fail; line is then empty and the child exits with 1.
                for (int number = 3; number < 2000; ++number) {
                    const auto report =
                        history::recordRun(backend->location(), sampleEntry({.number = number}));
                    if (report.added) continue;
                    // The message comes last since it may hold spaces; the parent reads just the
                    // first three words.
                    line = std::to_string(number) + " " + std::string(kindName(report.error->kind)) + " " +
                           (report.rescueFile ? report.rescueFile->string() : "-") + " " +
                           report.error->message;
                    break;
                }
                (void)!write(channel[1], line.data(), line.size());
                // _exit skips destructors and exit handlers, so the child does not clean up the
                // directory the parent still uses.
                _exit(line.empty() ? 1 : 0);
            }
            // While the parent held this end open, the read loop below would never see the end of
            // the data.
            close(channel[1]);
            std::string said;
            char buffer[4096];
            for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
                said.append(buffer, static_cast<std::size_t>(n));
            close(channel[0]);
            int status = 0;
            // Waits only after reading to the end, so the child cannot hang on a full pipe while
            // the parent waits for it.
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the disk never filled: " << said;
            std::istringstream words(said);
            int failedNumber = 0;
            std::string kind;
            std::string rescued;
            words >> failedNumber >> kind >> rescued;
            EXPECT_EQ(kind, "full") << said;
            expectConsistent();
            // If run 57 is the one that failed, 1 to 56 must be there: two from the parent and 54
            // from the child.
            EXPECT_EQ(runCount(*backend), failedNumber - 1);  // every run before the full disk
            ASSERT_NE(rescued, "-") << said;
            // The parent never had the child's entry, so it builds the same one again from its
            // number.
            EXPECT_EQ(readFile(rescued), sampleEntry({.number = failedNumber}).documentText);
            expectImportLands(rescued, failedNumber - 1);
            break;
        }
        case Fault::killed: {
            writeEarlierRuns();
            // The kill must hit only the writer, so the child records the run and the parent looks
            // at what is left.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                history::Options dying;
                // Everything of the run is written, the commit not yet.
                dying.beforeCommit = [] { raise(SIGKILL); };
                (void)history::recordRun(backend->location(), entry, dying);
                // Reached only if the hook did not kill the child; the parent's check for SIGKILL
                // then fails.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            expectConsistent();
            EXPECT_EQ(runCount(*backend), 2);
            // Nothing of the killed run's transaction is left, and the history takes the next.
            const auto report = history::recordRun(backend->location(), entry);
            // The same entry again: had the killed transaction left the run behind, alreadyThere
            // would be true. Two earlier runs and this one make 3.
            ASSERT_TRUE(report.added) << report.message();
            EXPECT_FALSE(report.added->alreadyThere);
            EXPECT_EQ(runCount(*backend), 3);
            break;
        }
    }
}

// Two backends by six faults give twelve tests, with names such as sqlite_locked.
INSTANTIATE_TEST_SUITE_P(
    Faults, HistoryFaultTest,
    ::testing::Combine(::testing::Values("sqlite", "postgresql"),
                       ::testing::Values(Fault::unopenable, Fault::locked, Fault::foreign, Fault::newer,
                                         Fault::fullDisk, Fault::killed)),
    [](const auto& info) { return std::get<0>(info.param) + "_" + faultName(std::get<1>(info.param)); });

// A writer killed at any moment, not only before its commit, leaves a consistent file with at
// least every run it had finished.
TEST(HistoryKillTest, AWriterKilledAtAnyMomentLeavesEveryFinishedRun) {
    TemporaryDirectory directory;
    const auto backend = Backend::make("sqlite", directory);
    std::int64_t before = 0;  // runs kept by the earlier rounds
    // The rounds share one file, so the second and third writers also open a history whose last
    // writer was killed.
    for (int round = 0; round < 3; ++round) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(channel[0]);
            // Opened after the fork, as a SQLite connection must not be carried into a child
            // process.
            auto opened = RunHistory::open(backend->location());
            if (!opened) _exit(1);
            // Rounds start at 1000, 2000 and 3000 to keep their runs apart. The "+" goes out only
            // after add has succeeded, so each byte stands for a finished run.
            for (int number = 1000 * (round + 1);; ++number) {
                if (!opened->add(sampleEntry({.number = number}))) _exit(1);
                (void)!write(channel[1], "+", 1);
            }
        }
        // Leaves the child as the only writer, so the reads below end when it dies instead of
        // blocking.
        close(channel[1]);
        // Killed after some runs, at whatever it is doing then.
        std::int64_t finished = 0;
        // The kill waits for 5, 12 and 19 finished runs in the three rounds. A child that exits
        // early ends the loop too, as read then returns 0.
        char byte;
        while (finished < 5 + 7 * round && read(channel[0], &byte, 1) == 1) ++finished;
        // Waits 0, 1000 and 2000 microseconds, so that the kill does not fall at the same distance
        // from a finished run each time.
        usleep(static_cast<useconds_t>(1000 * round));
        kill(pid, SIGKILL);
        // The child must be gone before the rest of the pipe is counted: runs finished between the
        // last read and the kill still have their bytes there.
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        while (read(channel[0], &byte, 1) == 1) ++finished;
        close(channel[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        auto session = backend->connect();
        auto check = session->query("PRAGMA integrity_check", {});
        ASSERT_TRUE(check) << check.error().message;
        EXPECT_EQ(history::asText(check->front().at(0)), "ok");
        // A sample run has two results, so a run with any other number of them was stored in part.
        auto results = session->query(
            "SELECT COUNT(*) FROM runs r WHERE (SELECT COUNT(*) FROM results s "
            "WHERE s.run_id = r.run_id) <> 2",
            {});
        ASSERT_TRUE(results);
        EXPECT_EQ(history::asInteger(results->front().at(0)), 0) << "a run was kept half written";
        const std::int64_t kept = runCount(*backend);
        // One run more than the bytes is allowed, since the kill may fall after a commit but
        // before its "+". With 12 bytes read, 12 or 13 new runs are right, and 11 would mean a
        // loss.
        EXPECT_GE(kept - before, finished);
        EXPECT_LE(kept - before, finished + 1);
        // Carries the total over, so the next round counts only its own runs.
        before = kept;
    }
}

// A file that is not a database at all is refused and left byte for byte as it was.
TEST(HistoryForeignFileTest, AFileOfSomethingElseIsLeftAsItWas) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "history.sqlite3";
    const std::string theirs = "this is somebody's notes file, not a database\n";
    std::ofstream(file) << theirs;
    auto opened = RunHistory::open(history::locationFromText(file.string(), file));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::foreign) << opened.error().message;
    // Compares the full content, so even an added header or a changed byte would show.
    EXPECT_EQ(readFile(file), theirs);
    // SQLite keeps its write-ahead log beside the database under this suffix; none may be left
    // next to a refused file.
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "history.sqlite3-wal"));
}

}  // namespace
}  // namespace tallyforge::testing
