// `history import` when the server's connection is lost part way: one message naming every file
// that did not go in, and nothing tried through the dead connection after it.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/history_command.h"
#include "history/history_test_support.h"
#include "history/run_recording.h"

namespace tallyforge::testing {
namespace {

SampleRun numbered(int number) {
    SampleRun run;
    run.number = number;
    return run;
}

TEST(HistoryImportTest, ALostConnectionStopsTheImportWithOneMessage) {
    if (!Backend::available("postgresql"))
        GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
    TemporaryDirectory scratch;
    const auto server = Backend::make("postgresql", scratch);
    ASSERT_TRUE(history::recordRun(server->location(), sampleEntry(numbered(1))).added);
    {
        // The server ends the session that writes a run of this title, as a restart or a
        // network cut would, in the middle of its transaction.
        auto admin = server->connect();
        ASSERT_TRUE(admin->execute(
            "CREATE FUNCTION tf_lose_connection() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.title = 'lose the connection' THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "END IF; RETURN NEW; END $$"));
        ASSERT_TRUE(
            admin->execute("CREATE TRIGGER tf_lose_connection BEFORE INSERT ON runs FOR EACH ROW "
                           "EXECUTE FUNCTION tf_lose_connection()"));
    }
    std::vector<std::string> files;
    for (int number = 2; number <= 5; ++number) {
        auto run = nlohmann::json::parse(sampleRunText(numbered(number)));
        if (number == 3) run["summary"]["title"] = "lose the connection";
        files.push_back((scratch.path() / ("run-" + std::to_string(number) + ".json")).string());
        std::ofstream(files.back()) << run.dump();
    }
    std::vector<std::string> arguments = {"import", "--history", server->location().target};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runHistoryCommand(arguments, out, err), 1);

    EXPECT_EQ(out.str(), files[0] + ": added as run 2\n");
    const std::string said = err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("was lost"), std::string::npos) << said;
    EXPECT_NE(said.find("not imported: " + files[1] + ", " + files[2] + ", " + files[3]), std::string::npos)
        << said;
    EXPECT_EQ(runCount(*server), 2);
}

}  // namespace
}  // namespace tallyforge::testing
