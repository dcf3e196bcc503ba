/*
 * Feeds argument lists straight to the command-line parsers and compares the value or the exact
 * error text they return, without starting a child process. Two parameterised suites run tables of
 * cases, one through parseArguments and one through isHistoryOption followed by
 * historyOptionValue. The plain tests cover what those tables leave out: the parsed fields, one
 * --history message shared by three commands, and the escaping of echoed arguments. Rewording a
 * message therefore means changing it here too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/compare_command.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/history_option.h"

namespace tallyforge::cli {
namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    const char* error;  // empty: parses
};

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, AcceptsOrExplains) {
    const auto result = parseArguments(GetParam().arguments);
    // A success is turned into an empty string, so one comparison serves both kinds of case and a
    // mismatch prints the unexpected message.
    EXPECT_EQ(result ? std::string() : result.error(), GetParam().error);
    // Needed beside the text check: a refusal with an empty message would equal the empty expected
    // text and pass for a success.
    EXPECT_EQ(result.has_value(), std::string(GetParam().error).empty());
}

// Ids are matched with case, so cpuinteger is refused, and unknown ids are gathered into one
// message instead of stopping at the first. A new benchmark id changes the last expected text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{{"list"}, ""}, ParseCase{{"--help"}, ""}, ParseCase{{"run", "all"}, ""},
        ParseCase{{"run", "--accuracy", "--json", "-", "cpuInteger", "ssdRandom"}, ""},
        ParseCase{{"run", "--json=out.json", "all"}, ""},
        ParseCase{{"run", "--offscreen", "metalVisual"}, ""}, ParseCase{{}, "missing command"},
        ParseCase{{"bench"}, "unknown command 'bench'"}, ParseCase{{"list", "x"}, "list takes no arguments"},
        ParseCase{{"run"}, "run needs all or at least one benchmark id"},
        ParseCase{{"run", "all", "cpuInteger"}, "give either all or a list of ids, not both"},
        ParseCase{{"run", "cpuInteger", "--json"}, "--json needs a file name (or -)"},
        ParseCase{{"run", "--fast", "all"}, "unknown option '--fast'"},
        ParseCase{
            {"run", "cpuinteger", "x"},
            "unknown benchmark id 'cpuinteger', 'x'; valid ids are: cpuInteger, cpuFloating, cpuCrypto, "
            "memoryStream, cineTile, metalVisual, metalCompute, openCLCompute, rawCPUDecode, "
            "rawMetalDecode, ssdSequential, ssdRealSpeed, ssdRandom, all"}));

// ssdRandom stands after cpuInteger in the list of valid ids, so getting it back first shows that
// the ids are not sorted.
TEST(ParseArgumentsTest, RunKeepsTheGivenOrderAndOptions) {
    const auto result = parseArguments({"run", "ssdRandom", "--accuracy", "cpuInteger", "--json", "r.json"});
    ASSERT_TRUE(result) << result.error();
    const auto& run = std::get<RunCommand>(*result);
    EXPECT_EQ(run.ids, (std::vector{BenchmarkID::ssdRandom, BenchmarkID::cpuInteger}));
    EXPECT_TRUE(run.accuracy);
    EXPECT_FALSE(run.all);
    EXPECT_EQ(run.jsonPath, "r.json");
}

struct HistoryOptionCase {
    const char* name;
    std::vector<std::string> arguments;  // the option first
    std::optional<std::string> value;    // none: refused
    // The index of the last argument used, not of the one after it: 1 for a separate value, 0 for
    // a joined one, and "all" follows in both.
    std::size_t next;                    // where the reader stands afterwards
};

class HistoryOptionTest : public ::testing::TestWithParam<HistoryOptionCase> {};

TEST_P(HistoryOptionTest, TakesTheValueOrExplains) {
    const auto& c = GetParam();
    ASSERT_TRUE(isHistoryOption(c.arguments.front()));
    std::size_t at = 0;
    const auto value = historyOptionValue(c.arguments, at);
    if (c.value) {
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, *c.value);
        EXPECT_EQ(at, c.next);
    } else {
        // The index is not compared after a refusal, so the zeros in those rows state no rule.
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), "--history needs a PostgreSQL URL or a SQLite file");
    }
}

// The joined form is cut at the first equals sign only, so --history=a=b gives a=b. The lambda
// turns name into the test's name, which must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, HistoryOptionTest,
    ::testing::Values(HistoryOptionCase{"separate", {"--history", "h.sqlite3", "all"}, "h.sqlite3", 1},
                      HistoryOptionCase{
                          "joined", {"--history=postgresql://lab/db", "all"}, "postgresql://lab/db", 0},
                      HistoryOptionCase{"joinedKeepsLaterEquals", {"--history=a=b"}, "a=b", 0},
                      HistoryOptionCase{"missing", {"--history"}, std::nullopt, 0},
                      HistoryOptionCase{"emptySeparate", {"--history", ""}, std::nullopt, 0},
                      HistoryOptionCase{"emptyJoined", {"--history="}, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryOptionTest, IsNotAnotherOption) {
    EXPECT_FALSE(isHistoryOption("--history-file"));
    EXPECT_FALSE(isHistoryOption("--histor"));
    EXPECT_FALSE(isHistoryOption("history"));
}

// run, compare and history take --history alike and refuse it alike.
TEST(HistoryOptionTest, EveryCommandReadsItTheSameWay) {
    const std::string message = "--history needs a PostgreSQL URL or a SQLite file";
    for (const std::vector<std::string>& missing : {std::vector<std::string>{"--history"}, {"--history="}}) {
        // The faulty option goes last, because a bare --history would take a following word as its
        // value.
        std::vector<std::string> run{"run", "all"};
        run.insert(run.end(), missing.begin(), missing.end());
        const auto parsed = parseArguments(run);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), message);

        std::vector<std::string> compare = missing;
        compare.insert(compare.begin(), {"a.json", "b.json"});
        const auto options = parseCompareArguments(compare);
        ASSERT_FALSE(options);
        EXPECT_EQ(options.error(), message);

        // The history command reports for itself: it returns the exit code and writes the message
        // with the program's prefix and a newline.
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runHistoryCommand(missing, out, err), kBadInput);
        EXPECT_EQ(err.str(), "tallyforge-cli: " + message + "\n");
    }
    const auto run = parseArguments({"run", "--history=h.sqlite3", "all"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(std::get<RunCommand>(*run).history, "h.sqlite3");
    // With the value taken by the option, "last" is the first word left and becomes before.
    const auto compare = parseCompareArguments({"--history", "h.sqlite3", "last", "previous"});
    ASSERT_TRUE(compare) << compare.error();
    EXPECT_EQ(compare->history, "h.sqlite3");
    EXPECT_EQ(compare->before, "last");
}

// Arguments are echoed in messages as the terminal may show them.
TEST(ParseArgumentsTest, EchoedArgumentsAreEscaped) {
    EXPECT_EQ(parseArguments({"run", "--\x1b]0;x\x07"}).error(), "unknown option '--\\u001B]0;x\\u0007'");
    EXPECT_EQ(parseArguments({"\x1b[2J"}).error(), "unknown command '\\u001B[2J'");
    EXPECT_EQ(parseArguments({"run", "cpu\nInteger"}).error(),
              "unknown benchmark id 'cpu\\nInteger'; valid ids are: " + validIDsText() + ", all");
}

}  // namespace
}  // namespace tallyforge::cli
