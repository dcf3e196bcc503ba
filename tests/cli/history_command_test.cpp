// `history`, `history show`, `history import` and `compare` over kept runs, through the real
// runner on a history of each test's own; and a real run's way into the history.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>

#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "history/run_entry.h"
#include "platform/png_text_chunk.h"
#include "run/result_percentiles.h"
#include "run/run_report.h"
#include "run/run_summary.h"
#include "run/timeline_json.h"
#include "scratch_name.h"
#include "subprocess.h"

namespace tallyforge::testing {
namespace {

using json = nlohmann::json;

// The path is fixed when the tests are compiled. runner() puts it in front of its arguments, and
// the last test passes it by hand where it needs an environment of its own.
const std::string cli = TALLYFORGE_CLI_PATH;

// Gives each test its own scratch directory and drives the command line as a separate process
// there. Tests write run files with runFile(), import them with runner(), then check exit code,
// output and error text. Nothing but files carries over from one runner() call to the next, so the
// order of imports fixes the run numbers a test may name.
class HistoryCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = scratchPath("tallyforge-history-cli-");
        // A directory left at this path would bring its history along, and then the first import
        // would no longer be run 1.
        std::filesystem::remove_all(directory);
        // Creates the scratch directory too, which runFile() needs because a stream does not
        // create missing parents. tmp is kept apart from the run files so that a test can check
        // that it stayed empty.
        std::filesystem::create_directories(directory / "tmp");
        thisMachine = history::machineIdentity().id;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Only names the history file and does not create it: a test that imports nothing starts
    // without a history. A command given --history goes to that one instead.
    std::vector<std::string> environment() const {
        return {"TALLYFORGE_HISTORY=" + (directory / "history.sqlite3").string(),
                "TMPDIR=" + (directory / "tmp").string()};
    }
    // Takes the arguments by value, so putting the program in front leaves the caller's list as it
    // was.
    ProcessResult runner(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), cli);
        return runProcess(arguments, environment());
    }

    // A run of `scores` (cpuInteger, then memoryStream), `hoursIn` after a fixed start, on
    // `machine`, its passes as given; written to a file named after `name`.
    std::filesystem::path runFile(const std::string& name, int hoursIn, const std::string& machine,
                                  const std::vector<std::vector<double>>& passes) const {
        // The time depends on hoursIn and not on the clock, so a test decides which run is
        // earlier. The words last and previous and the order of a listing rest on this, not on the
        // order in which files are written.
        const WallTime started = WallTime(std::chrono::seconds(1'800'000'000)) + std::chrono::hours(hoursIn);
        // Ties the inputs together by position: passes[0] belongs to cpuInteger and passes[1] to
        // memoryStream, and the report's results are filled in the same order below. A caller must
        // give a list for both.
        const std::vector<BenchmarkID> ids = {BenchmarkID::cpuInteger, BenchmarkID::memoryStream};
        BenchmarkRows rows;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Sorts a copy, because the passes go into the report in the order given.
            std::vector<double> sorted = passes[i];
            std::sort(sorted.begin(), sorted.end());
            BenchmarkOutcome outcome;
            outcome.status = OutcomeStatus::ok;
            // The score is the median: 100, 101, 99 sorts to 99, 100, 101 and index 1 gives 100. A
            // single pass is its own median. Each list needs at least one pass, or there is
            // nothing to index.
            outcome.score = sorted[sorted.size() / 2];
            outcome.primary = {"Rate", "1", "units/s"};
            rows[ids[i]] = BenchmarkRowState{TestRunState::done, outcome};
        }
        // The first list decides for the whole run: more than one pass makes it an accuracy run,
        // so {{120}, {50}} is a plain one.
        const bool accuracy = passes.front().size() > 1;
        const auto summary =
            makeRunSummary(runSummaryTitle(ids.size(), accuracy), ids, rows,
                           {started, std::nullopt, std::nullopt, started + std::chrono::seconds(40)});
        auto report = resultsJSON(rows, ids, summary, totalScore(rows), {{"CPU", "Sample CPU"}});
        // The rows carry only the median, so the single passes are written into the report here.
        // The spreads that the commands print come from these, and without them an accuracy run
        // would have a score but nothing to measure its spread by.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto& list = report["results"][i]["passes"];
            list = nlohmann::ordered_json::array();
            for (double score : passes[i]) list.push_back({{"status", "ok"}, {"score", score}});
        }
        history::RunFacts facts;
        // Derived from the name, so runs written under different names stay different runs, while
        // a copy of one file's JSON still carries the same id.
        facts.runID = name + "-id";
        facts.startedAt = started;
        facts.endedAt = started + std::chrono::seconds(40);
        facts.accuracy = accuracy;
        facts.version = "1.0";
        // The host name follows from the id, so a test can tell from the output alone whether a
        // run came from this machine or from another.
        facts.machine = {machine, machine == thisMachine ? "here" : "elsewhere", "Sample CPU"};
        history::addRunFacts(report, facts);
        auto file = directory / (name + ".json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before a command is started on it.
        std::ofstream(file) << report.dump(2);
        return file;
    }

    // Returns the whole file. One that cannot be opened gives an empty string, which then fails
    // the comparison or the JSON parse of the calling test.
    std::string text(const std::filesystem::path& file) const {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path directory;
    // The id the command line takes as its own. Runs under it are listed by default; runs under
    // another id need --machine all.
    std::string thisMachine;
};

// Imports four files that hold three runs: older becomes run 1, the card run 2 and foreign run 3,
// while newer.json repeats the run in the card and is reported as run 2. A repeat is no failure,
// so the import still exits with 0.
TEST_F(HistoryCommandTest, ImportedRunsListShowAndCompare) {
    const auto older = runFile("older", 1, thisMachine, {{100, 101, 99}, {50, 50.5, 49.5}});
    const auto newer = runFile("newer", 2, thisMachine, {{120, 121, 119}, {50, 50.4, 49.6}});
    const auto foreign = runFile("foreign", 3, "aaaaaaaaaaaaaaaa", {{7}, {8}});
    // A global card carries the same JSON in its text chunk.
    std::string png(png::signature);
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one. An image header holds exactly 13 bytes. There is no pixel data, since only the
    // chunk structure matters for carrying the text.
    png::appendChunk(png, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
    png::appendChunk(png, "IEND", "");
    const auto card = directory / "card.png";
    std::ofstream(card, std::ios::binary)
        << png::insertTextChunk(png, png::resultCardKeyword, text(newer)).value();

    const auto imported =
        runner({"history", "import", older.string(), card.string(), foreign.string(), newer.string()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("card.png: added as run 2"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("newer.json: already in the history as run 2"), std::string::npos)
        << imported.out;

    // This machine's, newest first; every machine's with --machine all.
    const auto listed = runner({"history", "--json"});
    // Stops the test here on failure, because parsing an error's empty output would throw and hide
    // the message.
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto runs = json::parse(listed.out);
    ASSERT_EQ(runs.size(), 2u) << listed.out;
    EXPECT_EQ(runs[0]["run"], 2);
    EXPECT_EQ(runs[1]["run"], 1);
    EXPECT_EQ(runs[0]["mode"], "accuracy");
    const auto all = json::parse(runner({"history", "--machine", "all", "--json"}).out);
    EXPECT_EQ(all.size(), 3u);
    // The foreign run started at hour 3, later than both of this machine's, so it comes first as
    // soon as every machine is listed.
    EXPECT_EQ(all[0]["hostname"], "elsewhere");

    const auto benchmark = runner({"history", "--benchmark", "cpuInteger"});
    ASSERT_EQ(benchmark.exitCode, 0) << benchmark.err;
    EXPECT_NE(benchmark.out.find("PASSES  SPREAD"), std::string::npos) << benchmark.out;
    // The spread is the range of the passes over their median: (121 - 119) / 120 is 1.67 %,
    // printed as 1.7 %.
    EXPECT_NE(benchmark.out.find("ok      120.00  3       1.7 %"), std::string::npos) << benchmark.out;

    // last means this machine's latest run, which is run 2, although the foreign run 3 is both
    // later and higher in number.
    const auto shown = runner({"history", "show", "--json", "last"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Compares parsed values, so layout does not count. The kept run came in through the card, so
    // this also shows that the JSON survives the way through the image.
    EXPECT_EQ(json::parse(shown.out), json::parse(text(newer)));
    const auto table = runner({"history", "show", "1"});
    EXPECT_NE(table.out.find("CPU Single-Core"), std::string::npos) << table.out;

    // previous -> last: CPU Single-Core went from 100 to 120 with tight passes.
    const auto compared = runner({"compare", "previous", "last"});
    ASSERT_EQ(compared.exitCode, 0) << compared.err;
    // (120 - 100) / 100 is +20.0%. The passes, 99 to 101 and 119 to 121, do not overlap.
    EXPECT_NE(compared.out.find("+20.0%"), std::string::npos) << compared.out;
    EXPECT_NE(compared.out.find("faster"), std::string::npos) << compared.out;
    const auto byNumberAndFile = runner({"compare", "1", newer.string()});
    EXPECT_EQ(byNumberAndFile.exitCode, 0) << byNumberAndFile.err;
    EXPECT_NE(byNumberAndFile.out.find("faster"), std::string::npos) << byNumberAndFile.out;
}

// Kept runs compare in the order they ran whatever the order of the words: the newer run was
// imported first, so its number is the lower one and neither numbers nor words give the order.
// Files keep the order given.
TEST_F(HistoryCommandTest, KeptRunsCompareEarlierFirstWhicheverIsNamedFirst) {
    const auto older = runFile("older", 1, thisMachine, {{100, 101, 99}, {50, 50.5, 49.5}});
    const auto newer = runFile("newer", 2, thisMachine, {{120, 121, 119}, {50, 50.4, 49.6}});
    // The newer run gets number 1 and the older number 2, so previous is run 2 and last is run 1.
    ASSERT_EQ(runner({"history", "import", newer.string(), older.string()}).exitCode, 0);  // runs 1 and 2

    struct Case {
        std::vector<std::string> names;
        std::string before;  // as the table's first lines name them
        std::string after;
        std::string change;
        std::string verdict;
    };
    // Two kept runs are put in order of time, so 100 to 120 is +20.0% in either word order. As
    // soon as one side is a file the given order stands: newer first means 120 to 100, and (100 -
    // 120) / 120 is -16.7%.
    const Case cases[] = {
        {{"last", "previous"}, "previous", "last", "+20.0%", "faster"},
        {{"previous", "last"}, "previous", "last", "+20.0%", "faster"},
        {{"1", "2"}, "2", "1", "+20.0%", "faster"},
        {{"2", "1"}, "2", "1", "+20.0%", "faster"},
        {{"last", "2"}, "2", "last", "+20.0%", "faster"},
        {{newer.string(), older.string()}, newer.string(), older.string(), "-16.7%", "slower"},
        {{newer.string(), "2"}, newer.string(), "2", "-16.7%", "slower"},
    };
    for (const Case& c : cases) {
        auto arguments = c.names;
        arguments.insert(arguments.begin(), "compare");
        const auto compared = runner(arguments);
        const std::string what = c.names[0] + " " + c.names[1];
        ASSERT_EQ(compared.exitCode, 0) << what << ": " << compared.err;
        // A reverse search limited to position 0 matches only at the very start, so the two names
        // must be the first lines of the output, in this order.
        EXPECT_EQ(compared.out.rfind("BEFORE " + c.before + "\nAFTER  " + c.after + "\n", 0), 0u)
            << what << ": " << compared.out;
        EXPECT_NE(compared.out.find(c.change), std::string::npos) << what << ": " << compared.out;
        EXPECT_NE(compared.out.find(c.verdict), std::string::npos) << what << ": " << compared.out;
    }
    // The JSON form must swap the names as well: last is given first, yet previous is reported as
    // before.
    const auto asJSON = json::parse(runner({"compare", "--json", "last", "previous"}).out);
    EXPECT_EQ(asJSON["before"], "previous");
    EXPECT_EQ(asJSON["benchmarks"][0]["verdict"], "faster");
}

// Wrong arguments and files that cannot be kept exit with 2, an unreachable history server with 1.
// Whatever the case, the error is a single line and shows no password from a history address.
TEST_F(HistoryCommandTest, BadInputIsRefusedWithOneLine) {
    // A null summary is what marks this run as stopped, and the import refuses it for that.
    const auto stopped = directory / "stopped.json";
    std::ofstream(stopped) << R"({"results": [], "summary": null, "totalScore": 0, "machine": []})";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // The order matters. The cases that expect no history must run while the file does not exist
    // yet, which is why asking for run 7 complains about the history and not about the number.
    const Case cases[] = {
        {{"history", "show", "7"}, 2, "there is no history at"},
        {{"history", "--benchmark", "cpuIntegr"}, 2, "--benchmark needs a benchmark id"},
        {{"history", "show", "latest"}, 2, "needs a run number, last or previous"},
        {{"history", "import"}, 2, "needs at least one run JSON file"},
        {{"compare", "last", "previous"}, 2, "BEFORE last names no kept run: there is no history at"},
        {{"history", "--history", "postgresql://tally:hunter2@/db?host=/nonexistent"},
         1,
         "postgresql://tally:***@"},
        // Last: an import creates the history it adds to.
        {{"history", "import", stopped.string()}, 2, "stopped runs are not kept"},
    };
    // An empty history is an ordinary answer, not an error. This must come before the cases, since
    // it also checks that listing leaves no file behind.
    const auto empty = runner({"history"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "No runs of this machine in the history yet.\n");
    EXPECT_FALSE(std::filesystem::exists(directory / "history.sqlite3")) << "listing created a history";
    for (const auto& c : cases) {
        const auto result = runner(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Checked for all cases, though only the server address contains the password; there the
        // message has to show *** in its place.
        EXPECT_EQ(result.err.find("hunter2"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// A history that is not one fails `history show` and `compare` as it fails `history`: status 1.
TEST_F(HistoryCommandTest, ADamagedHistoryFailsEveryReaderAlike) {
    const auto notOurs = directory / "notes.sqlite3";
    std::ofstream(notOurs) << "somebody's notes, long enough to be read as a database header\n";
    // Covers runs named by number and by word, so both ways of looking up a run have to report the
    // damaged file alike.
    const std::vector<std::vector<std::string>> commands = {
        {"history", "--history", notOurs.string()},
        {"history", "show", "--history", notOurs.string(), "1"},
        {"history", "show", "--history", notOurs.string(), "last"},
        {"compare", "--history", notOurs.string(), "1", "2"},
        {"compare", "--history", notOurs.string(), "previous", "last"},
    };
    for (const auto& arguments : commands) {
        const auto result = runner(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments[0] << " " << arguments.back() << ": " << result.err;
        EXPECT_NE(result.err.find("is not a Tallyforge history"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // The file belongs to someone else, so failing to read it must leave its content untouched.
    EXPECT_EQ(text(notOurs), "somebody's notes, long enough to be read as a database header\n");
}

// Texts of an imported or shared run reach the terminal escaped, in every command that prints
// them; the JSON stays exactly as it was kept.
TEST_F(HistoryCommandTest, HostileTextsReachTheTerminalEscaped) {
    const auto file = runFile("hostile", 1, thisMachine, {{100, 101, 99}, {50, 50.5, 49.5}});
    auto report = json::parse(text(file));
    // A terminal would take this as an order to change its window title. The other texts below try
    // colours, clearing the screen and overwriting a line already printed.
    report["run"]["machine"]["hostname"] = "lab\x1b]0;owned\x07";
    report["run"]["version"] = "1.0\x1b[2J";
    report["summary"]["title"] = "Accuracy\x1b[31m Summary";
    report["results"][0]["notes"] = {"the machine was busy\x1b[1A\r\x1b[2Kfine"};
    // The literal is split because a hex escape takes every hex digit that follows, so the 6 would
    // become part of it. The two bytes are the UTF-8 form of U+009B, a control character that
    // starts a terminal sequence without any escape character.
    report["results"][1]["outcome"]["primary"]["value"] =
        "1\xc2\x9b"
        "6n";
    report["machine"] = {{{"label", "CPU\x1b[8m"}, {"value", "Sample\nCPU: fake"}}};
    std::ofstream(file) << report.dump(2);
    // Earlier than the hostile run, so the machine goes by the hostile run's name.
    const auto other = runFile("other", 0, thisMachine, {{120, 121, 119}, {50, 50.4, 49.6}});
    const auto imported = runner({"history", "import", file.string(), other.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;

    // Runs 1 and 2 are the hostile and the other run. The last command reads the files directly,
    // so texts that never went through the history are covered too.
    const std::vector<std::vector<std::string>> commands = {{"history"},
                                                            {"history", "--benchmark", "memoryStream"},
                                                            {"history", "show", "1"},
                                                            {"compare", "1", "2"},
                                                            {"compare", file.string(), other.string()}};
    for (const auto& arguments : commands) {
        const auto result = runner(arguments);
        const std::string& what = arguments.back();
        ASSERT_EQ(result.exitCode, 0) << what << ": " << result.err;
        // Line breaks are not in this list because ordinary output contains them; the one hidden
        // in a value is checked on its own below.
        for (const char* raw : {"\x1b", "\x07", "\r", "\xc2\x9b", "\x08"})
            EXPECT_EQ(result.out.find(raw), std::string::npos) << what << ": " << result.out;
    }
    const auto shown = runner({"history", "show", "1"});
    EXPECT_NE(shown.out.find("on lab\\u001B]0;owned\\u0007 ("), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Tallyforge 1.0\\u001B[2J\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("CPU Single-Core: the machine was busy\\u001B[1A\\r\\u001B[2Kfine\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("Accuracy\\u001B[31m Summary: 2/2 complete"), std::string::npos) << shown.out;
    // A line break in a value cannot forge a line of its own.
    EXPECT_NE(shown.out.find("  CPU\\u001B[8m: Sample\\nCPU: fake\n"), std::string::npos) << shown.out;
    // The two bytes come out as one escaped character, which shows that the text is escaped by
    // character and not by byte.
    EXPECT_NE(shown.out.find("1\\u009B6n units/s"), std::string::npos) << shown.out;
    const auto listed = runner({"history"});
    EXPECT_NE(listed.out.find("lab\\u001B]0;owned\\u0007"), std::string::npos) << listed.out;

    // Escaping belongs to printing for people. The JSON form must give back the same values,
    // control characters included, or a run exported and imported again would have changed.
    const auto exact = runner({"history", "show", "--json", "1"});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_EQ(json::parse(exact.out), report);
    const auto listedJSON = json::parse(runner({"history", "--json"}).out);
    EXPECT_EQ(listedJSON[0]["hostname"], "lab\x1b]0;owned\x07");
}

// history show prints a run as the runner did: an Accuracy Mode run with its spreads.
TEST_F(HistoryCommandTest, ShowGivesEachSpreadOfAnAccuracyRun) {
    // The spreads are worked out from these passes: (101 - 99) / 100 is 2.0%, rated High, and (52
    // - 45) / 50 is 14.0%, rated Unstable.
    const auto accurate = runFile("accurate", 1, thisMachine, {{100, 101, 99}, {50, 52, 45}});
    const auto single = runFile("single", 2, thisMachine, {{120}, {50}});
    ASSERT_EQ(runner({"history", "import", accurate.string(), single.string()}).exitCode, 0);
    const auto shown = runner({"history", "show", "1"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Duration  Spread  Confidence\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("  2.0%    High\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("  14.0%   Unstable\n"), std::string::npos) << shown.out;
    const auto plain = runner({"history", "show", "2"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // With one pass per benchmark there is no range to give, so the column is absent altogether.
    EXPECT_EQ(plain.out.find("Spread"), std::string::npos) << plain.out;
}

// A kept run's timelines: printed as a table, written as CSV, and the held pace in the run table;
// a run kept before timelines says it has none.
TEST_F(HistoryCommandTest, ShowTimelinePrintsAndWritesTheKeptTimelines) {
    const auto file = runFile("timed", 1, thisMachine, {{120}, {50}});
    auto report = json::parse(text(file));
    Timeline timeline{"units/s", {}};
    // Makes 13 samples, one a second. The first has no rate and must print as a dash; seconds 1 to
    // 6 run at 1000 and 7 to 12 at 700, while the temperature climbs from 60 to 72.
    for (int i = 0; i <= 12; ++i) {
        TimelineSample sample;
        sample.seconds = i;
        if (i > 0) sample.rate = i <= 6 ? 1000 : 700;
        sample.cpuCelsius = 60 + i;
        timeline.samples.push_back(sample);
    }
    // Only the first benchmark gets a timeline. The bare --timeline below relies on that, and so
    // does the message about memoryStream having none.
    report["results"][0]["timeline"] = timelineJSON(timeline);
    std::ofstream(file) << report.dump();
    const auto older = runFile("untimed", 2, thisMachine, {{120}, {50}});
    ASSERT_EQ(runner({"history", "import", file.string(), older.string()}).exitCode, 0);

    const auto shown = runner({"history", "show", "--timeline", "cpuInteger", "1"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Cuts the output after the line that contains the first 1.00, which leaves the title, the
    // header and two samples. If that text were absent, the cut would fall after the first line
    // and the comparison would fail.
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n', shown.out.find("1.00") + 1) + 1),
              "CPU Single-Core\n"
              "s      units/s  CPU °C\n"
              "0.00   -        60.0\n"
              "1.00   1000.0   61.0\n")
        << shown.out;
    EXPECT_NE(shown.out.find("12.00  700.0    72.0\n"), std::string::npos) << shown.out;
    EXPECT_EQ(runner({"history", "show", "1", "--timeline"}).out, shown.out);  // the only timeline

    const auto csv = directory / "timeline.csv";
    const auto written = runner({"history", "show", "1", "--csv", csv.string()});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(written.out.empty()) << written.out;
    const std::string rows = text(csv);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 14) << rows;  // the header and 13 samples
    EXPECT_NE(rows.find("CPU Single-Core"), std::string::npos) << rows;

    const auto table = runner({"history", "show", "1"});
    EXPECT_NE(table.out.find("Held pace\n"), std::string::npos) << table.out;
    // The pace fell from 1000 to 700, and 700 / 1000 is 0.70.
    EXPECT_NE(table.out.find("  0.70x\n"), std::string::npos) << table.out;

    const auto none = runner({"history", "show", "2", "--timeline"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "tallyforge-cli: run 2 keeps no timeline\n");
    EXPECT_EQ(runner({"history", "show", "1", "--timeline", "memoryStream"}).err,
              "tallyforge-cli: run 1 keeps no timeline of memoryStream\n");
    // Unknown benchmarks, options that exclude each other and a missing path are mistakes in the
    // command and exit with 2. A file that cannot be written, here because its directory does not
    // exist, exits with 1.
    EXPECT_EQ(runner({"history", "show", "1", "--timeline=nothing"}).exitCode, 2);
    EXPECT_EQ(runner({"history", "show", "1", "--timeline", "--json"}).exitCode, 2);
    EXPECT_EQ(runner({"history", "show", "1", "--csv"}).exitCode, 2);
    EXPECT_EQ(runner({"history", "show", "1", "--csv", (directory / "missing" / "x.csv").string()}).exitCode,
              1);
}

// A kept result's percentiles print under its timeline; a list that does not read is left out.
TEST_F(HistoryCommandTest, ShowTimelinePrintsThePercentilesBesideTheTimeline) {
    const auto file = runFile("timed", 1, thisMachine, {{120}, {50}});
    auto report = json::parse(text(file));
    Timeline timeline{"units/s", {}};
    for (int i = 0; i <= 2; ++i) {
        TimelineSample sample;
        sample.seconds = i;
        if (i > 0) sample.rate = 1000;
        timeline.samples.push_back(sample);
    }
    PercentileSeries frames;
    frames.name = "frame";
    frames.count = 40;
    frames.p50Milliseconds = 8.33;
    frames.p99Milliseconds = 12.1;
    frames.longestMilliseconds = 20.4;
    // Both benchmarks get the same timeline, so both are printed and the missing percentiles of
    // the second cannot be put down to a missing timeline.
    for (auto& result : report["results"]) result["timeline"] = timelineJSON(timeline);
    report["results"][0]["percentiles"] = percentilesJSON({frames});
    report["results"][1]["percentiles"] = json::array({{{"name", "frame"}}});  // no figures
    std::ofstream(file) << report.dump();
    ASSERT_EQ(runner({"history", "import", file.string()}).exitCode, 0);

    const auto shown = runner({"history", "show", "1", "--timeline"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string first = std::string(title(BenchmarkID::cpuInteger)) + "\n";
    EXPECT_EQ(shown.out.find(first), 0U) << shown.out;
    const std::string line = std::string(title(BenchmarkID::cpuInteger)) +
                             " frame time p50 8.33 ms, p99 12.1 ms, longest 20.4 ms\n";
    const auto at = shown.out.find(line);
    ASSERT_NE(at, std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("2.00  1000.0\n" + line), std::string::npos) << shown.out;  // right under
    // Searches on from the end of the good line: the second benchmark's entry has a name but no
    // figures, so no further percentile line may follow.
    EXPECT_EQ(shown.out.find(" time p50", at + line.size()), std::string::npos) << shown.out;
}

// A lab's shared server: two machines' runners adding runs at the same moment both land, and
// the kept runs read back through the same commands as from a file.
TEST_F(HistoryCommandTest, TwoRunnersAtOnceIntoOneServerBothLand) {
    if (!Backend::available("postgresql"))
        GTEST_SKIP() << "no PostgreSQL server given (TALLYFORGE_TEST_POSTGRESQL)";
    // Declared before the server, so it is destroyed after it.
    TemporaryDirectory scratch;
    const auto server = Backend::make("postgresql", scratch);
    const std::string url = server->location().target;
    const auto first = runFile("first", 1, thisMachine, {{100, 101, 99}, {50, 50.5, 49.5}});
    const auto second = runFile("second", 2, thisMachine, {{120, 121, 119}, {50, 50.4, 49.6}});
    const auto elsewhere = runFile("elsewhere", 3, "bbbbbbbbbbbbbbbb", {{7}, {8}});
    // The async policy forces a thread of its own. Under the default policy the call could wait
    // until get(), and the two imports would then run one after the other.
    auto one = std::async(std::launch::async, [&] {
        return runner({"history", "import", "--history", url, first.string(), second.string()});
    });
    auto two = std::async(std::launch::async, [&] {
        return runner({"history", "import", "--history", url, elsewhere.string()});
    });
    const auto a = one.get();
    const auto b = two.get();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;

    const auto all = json::parse(runner({"history", "--history", url, "--machine", "all", "--json"}).out);
    EXPECT_EQ(all.size(), 3u);
    // Both words stay with this machine's runs on a shared server: they pick first and second,
    // although the other machine's run is later.
    const auto compared = runner({"compare", "--history", url, "previous", "last"});
    EXPECT_EQ(compared.exitCode, 0) << compared.err;
    EXPECT_NE(compared.out.find("faster"), std::string::npos) << compared.out;
}

// A real run into a history that is not one: the run completes, its JSON goes to the rescue file
// the message names, and that file imports into a good history as the same run. A run with
// --no-history writes nothing, and a stopped run is not kept.
TEST_F(HistoryCommandTest, ARealRunIsKeptOrRescuedNeverLost) {
    const auto notOurs = directory / "notes.sqlite3";
    std::ofstream(notOurs) << "somebody's notes\n";
    // This name hides the json alias for the rest of the test, so the parser is written out in
    // full below.
    const auto json = directory / "run.json";
    const auto rescued =
        runner({"run", "memoryStream", "--history", notOurs.string(), "--json", json.string()});
    EXPECT_EQ(rescued.exitCode, 1) << rescued.err;
    EXPECT_NE(rescued.out.find("Selected Test Summary: 1/1 complete"), std::string::npos) << rescued.out;
    const std::string marker = "its JSON is saved in ";
    const auto at = rescued.err.find(marker);
    ASSERT_NE(at, std::string::npos) << rescued.err;
    EXPECT_NE(rescued.err.find("is not a Tallyforge history"), std::string::npos) << rescued.err;
    // Takes the path from the end of the marker up to the next space, so it relies on a scratch
    // path without spaces.
    const std::string rescueFile = rescued.err.substr(
        at + marker.size(), rescued.err.find(' ', at + marker.size()) - at - marker.size());
    // The rescue file lies beside the history that could not be used, not in the temporary
    // directory.
    EXPECT_EQ(std::filesystem::path(rescueFile).parent_path(), directory);
    EXPECT_EQ(text(notOurs), "somebody's notes\n");
    EXPECT_EQ(nlohmann::json::parse(text(rescueFile)), nlohmann::json::parse(text(json)));

    const auto imported = runner({"history", "import", rescueFile});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    // The file from --json and the rescue file hold the same run, so after the rescue file is
    // imported this one must be recognised as run 1.
    const auto again = runner({"history", "import", json.string()});
    EXPECT_NE(again.out.find("already in the history as run 1"), std::string::npos) << again.out;

    // Uses a history name of its own, because the import above has already created the usual one
    // and its presence would prove nothing.
    const auto none = runProcess({cli, "run", "--no-history", "memoryStream"},
                                 {"TALLYFORGE_HISTORY=" + (directory / "none.sqlite3").string(),
                                  "TMPDIR=" + (directory / "tmp").string()});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_FALSE(std::filesystem::exists(directory / "none.sqlite3"));

    // Stopped a moment into its benchmark.
    const auto stopped =
        runProcess({cli, "run", "memoryStream"},
                   {"TALLYFORGE_HISTORY=" + (directory / "stopped.sqlite3").string(),
                    "TMPDIR=" + (directory / "tmp").string()},
                   [](const std::string& out, const std::string&) {
                       // Gets the output so far and returns the signal to send, or 0 to let the
                       // process go on. Waiting for this text makes sure that the benchmark has
                       // been announced before the interrupt.
                       return out.find("Running Memory Stream") != std::string::npos ? SIGINT : 0;
                   });
    // 130 is 128 plus 2, the number of SIGINT, the usual exit status of an interrupted command.
    EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
    EXPECT_FALSE(std::filesystem::exists(directory / "stopped.sqlite3"));
    EXPECT_TRUE(std::filesystem::is_empty(directory / "tmp")) << "a stopped run left a rescue file";
}

}  // namespace
}  // namespace tallyforge::testing
