// compare: the verdict table, the conditions named, the exit codes, and hostile input files
// (each must end with exit 2 and one line, never a crash or a hang).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/compare_command.h"
#include "platform/png_text_chunk.h"
#include "run/conditions_json.h"
#include "scratch_name.h"

namespace tallyforge::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// --- The verdict table ----------------------------------------------------------------------

struct VerdictCase {
    const char* name;
    // The scores of each side's passes in the order they ran. The score of the side isn't listed,
    // because resultOf derives it from these.
    std::vector<double> before;
    std::vector<double> after;
    // The verdict on AFTER as seen from BEFORE: {100, 101, 99} against {110, 111, 109} is faster,
    // and the same two sets the other way round are slower.
    Verdict verdict;
};

// A side as a run reports it: the median pass (index n/2 of the sorted scores) is its score.
DocumentResult resultOf(BenchmarkID id, std::vector<double> passes) {
    // Sorts a copy so that the passes keep their run order in the result. {100, 101, 99} sorts to
    // 99, 100, 101 and index 1 gives 100; an even count takes the upper middle, so {100, 101}
    // gives 101. The list must hold at least one pass, or the index below has nothing to read.
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    return {id, OutcomeStatus::ok, sorted[sorted.size() / 2], std::move(passes), std::nullopt, {}, {}};
}

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// Both runs hold the same single benchmark, so compareRuns pairs them into one entry and the
// verdict depends on the two pass lists alone.
TEST_P(VerdictTest, FollowsTheTestAndTheSpread) {
    const auto& c = GetParam();
    const Comparison comparison =
        compareRuns({{resultOf(BenchmarkID::cpuInteger, c.before)}, std::nullopt, {}},
                    {{resultOf(BenchmarkID::cpuInteger, c.after)}, std::nullopt, {}});
    // Stops here on a wrong count, because the next line reads element 0.
    ASSERT_EQ(comparison.benchmarks.size(), 1u);
    // Compared as words so that a failure prints readable text. This loses nothing, since each of
    // the four verdicts has its own wording.
    EXPECT_EQ(verdictText(comparison.benchmarks[0].verdict), verdictText(c.verdict));
}

// The median is 100 and the passes run from 97 to 103, which makes the spread 6 / 100 = 6 %.
const std::vector<double> kNoisy10{100, 103, 97, 101, 99, 102, 98, 100.5, 99.5, 100};

std::vector<double> plus(std::vector<double> values, double offset) {
    for (double& v : values) v += offset;
    return values;
}

// A change counts only if it stands clear of the passes' own variation: 100 to 110 is +10 %
// against spreads of 2 % and 1.8 %, while 100 to 102 is +2 % against about 10 %. Fewer than three
// passes on either side gives onePass, whatever the distance, so two passes each at 100 and 150
// still get no verdict. Where neither side varies at all, the difference alone decides: equal is
// noise, 99 against 100 is slower.
INSTANTIATE_TEST_SUITE_P(
    Table, VerdictTest,
    ::testing::Values(
        VerdictCase{"clearlyFaster", {100, 101, 99}, {110, 111, 109}, Verdict::faster},
        VerdictCase{"clearlySlower", {110, 111, 109}, {100, 101, 99}, Verdict::slower},
        VerdictCase{"overlapping", {100, 105, 95}, {102, 107, 97}, Verdict::withinNoise},
        // Many passes make a 1.5 % shift significant, but it stays inside the 6 % spread.
        VerdictCase{"significantButWithinTheSpread", kNoisy10, plus(kNoisy10, 1.5), Verdict::withinNoise},
        VerdictCase{"onePassEach", {100}, {150}, Verdict::onePass},
        VerdictCase{"onePassOnOneSide", {100, 101, 99}, {150}, Verdict::onePass},
        VerdictCase{"twoPassesAreNotEnough", {100, 101}, {150, 151}, Verdict::onePass},
        VerdictCase{"zeroSpreadSideAgainstANoisyOne", {100, 100, 100}, {110, 111, 112}, Verdict::faster},
        VerdictCase{"zeroSpreadOnBothSidesEqual", {100, 100, 100}, {100, 100, 100}, Verdict::withinNoise},
        VerdictCase{"zeroSpreadOnBothSidesApart", {100, 100, 100}, {99, 99, 99}, Verdict::slower}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner's words and the app's differ only where they tell the user what to do.
TEST(VerdictWords, RunnerAndAppSayWhatTheRuleFound) {
    struct Words {
        Verdict verdict;
        std::string_view runner;
        std::string_view app;
    };
    for (const auto& w :
         {Words{Verdict::faster, "faster", "faster"}, Words{Verdict::slower, "slower", "slower"},
          Words{Verdict::withinNoise, "within the noise", "within the noise"},
          Words{Verdict::onePass, "not comparable: one pass each; run with --accuracy",
                "not comparable: one pass each; switch on Accuracy Mode"}}) {
        // The runner's words are also the verdict strings in the JSON report, so a change of
        // wording here reaches whoever reads the --json output.
        EXPECT_EQ(verdictText(w.verdict), w.runner);
        EXPECT_EQ(verdictTextInApp(w.verdict), w.app);
    }
}

// The expected text is the BEFORE spread, a slash and the AFTER spread, or a single dash when
// neither side has one.
struct SpreadCase {
    const char* name;
    std::vector<double> before;
    std::vector<double> after;
    const char* spread;
};

class SpreadColumn : public ::testing::TestWithParam<SpreadCase> {};

// A side with one pass has no spread, and says so rather than "0.0%".
TEST_P(SpreadColumn, ShowsOnlySpreadsThatExist) {
    const auto& c = GetParam();
    const Comparison comparison =
        compareRuns({{resultOf(BenchmarkID::cpuInteger, c.before)}, std::nullopt, {}},
                    {{resultOf(BenchmarkID::cpuInteger, c.after)}, std::nullopt, {}});
    // The rows carry finished text, so this checks the rounding to one decimal and the dashes as
    // well as the calculation.
    const auto rows = comparisonRows(comparison);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].spread, c.spread);
}

// A spread is the highest pass minus the lowest, over the median: (1010 - 990) / 1000 = 2.0% and
// (810 - 790) / 800 = 2.5%. Equal passes do have a spread, 0.0%, which must stay distinct from the
// dash of a single pass. A score of zero leaves nothing to divide by, so that side shows a dash
// even with three passes.
INSTANTIATE_TEST_SUITE_P(
    Table, SpreadColumn,
    ::testing::Values(SpreadCase{"bothSides", {1000, 1010, 990}, {800, 810, 790}, "2.0% / 2.5%"},
                      SpreadCase{"equalPasses", {100, 100, 100}, {100, 100, 100}, "0.0% / 0.0%"},
                      SpreadCase{"onePassEach", {100}, {150}, "-"},
                      SpreadCase{"onePassAfter", {1000, 1010, 990}, {150}, "2.0% / -"},
                      SpreadCase{"onePassBefore", {100}, {800, 810, 790}, "- / 2.5%"},
                      SpreadCase{"aScoreOfZeroAfter", {1000, 1010, 990}, {0, 0, 0}, "2.0% / -"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorts the benchmarks into four groups: compared, only in BEFORE, only in AFTER, and present in
// both but without a score on one side. The last group needs its reason named, or a skipped
// benchmark would look as if it had never been in the run.
TEST(CompareRuns, BenchmarksOnOneSideOrWithoutAResultAreListedApart) {
    // cpuInteger is first here and second in AFTER, so the pairing has to go by benchmark id and
    // not by position.
    const RunDocument before{
        {resultOf(BenchmarkID::cpuInteger, {100}),
         resultOf(BenchmarkID::ssdRandom, {5}),
         {BenchmarkID::openCLCompute, OutcomeStatus::skipped, 0, {}, std::nullopt, {}, {}}},
        std::nullopt,
        {}};
    // openCLCompute has a score here but was skipped in BEFORE. It must therefore land in
    // notCompared, not in onlyInAfter.
    const RunDocument after{
        {resultOf(BenchmarkID::memoryStream, {7}), resultOf(BenchmarkID::cpuInteger, {90}),
         resultOf(BenchmarkID::openCLCompute, {3})},
        std::nullopt,
        {}};
    const Comparison c = compareRuns(before, after);
    ASSERT_EQ(c.benchmarks.size(), 1u);
    EXPECT_EQ(c.benchmarks[0].id, BenchmarkID::cpuInteger);
    // (90 - 100) / 100 is -10 %. The change is worked out even though one pass each is too few for
    // a verdict.
    EXPECT_DOUBLE_EQ(c.benchmarks[0].changePercent, -10.0);
    EXPECT_EQ(c.onlyInBefore, std::vector<BenchmarkID>{BenchmarkID::ssdRandom});
    EXPECT_EQ(c.onlyInAfter, std::vector<BenchmarkID>{BenchmarkID::memoryStream});
    ASSERT_EQ(c.notCompared.size(), 1u);
    EXPECT_EQ(c.notCompared[0].reason, "skipped in BEFORE");
    // Pins the whole text, so a change to a column width, a blank line or the order of the closing
    // lists fails here. With one pass on each side both the spread and p are dashes.
    EXPECT_EQ(
        comparisonText(c, "a.json", "b.json"),
        "BEFORE a.json\nAFTER  b.json\n\n"
        "Benchmark        Before      After      Change  Spread  p  Verdict\n"
        "CPU Single-Core  100.00 pts  90.00 pts  -10.0%  -       -  not comparable: one pass each; run with "
        "--accuracy\n"
        "Not compared: OpenCL Compute (skipped in BEFORE)\n"
        "Only in BEFORE: SSD Random\n"
        "Only in AFTER: Memory Stream\n\n"
        "Conditions that differ: none recorded\n");
}

// --- Files and the command ------------------------------------------------------------------

class CompareFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tallyforge::testing::scratchPath("tallyforge-compare-");
        // Clears what a run that ended before TearDown may have left under the same name; a path
        // that doesn't exist is no error for remove_all.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps the bytes exactly as given, which the PNG cards need. The stream is a
    // temporary, so it is flushed and closed at the end of its statement and the file is complete
    // before the path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };
    // Runs the command in this process, with string streams in place of standard output and
    // standard error. The arguments are only those that follow the command's name.
    static Result compare(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = runCompare(arguments, out, err);
        return {code, out.str(), err.str()};
    }

    // A run of cpuInteger and ssdSequential with three passes each, and its conditions.
    static json run(std::vector<double> cpuPasses, double otherLoad, const std::string& governor,
                    bool onBattery, const std::string& kernel) {
        json results = json::array();
        // Builds one benchmark's entry. The pass list is filled before the sort, so it keeps the
        // run order, while the sort puts the median of the three passes at index 1. A call with
        // another number of passes would need a different index.
        const auto entry = [](const std::string& id, std::vector<double> passes, double load) {
            json list = json::array();
            for (double p : passes) list.push_back({{"status", "ok"}, {"score", p}, {"primaryValue", "1"}});
            std::sort(passes.begin(), passes.end());
            ResultConditions conditions;
            conditions.otherLoadPercent = load;
            // Set to zero rather than left out, because the contention line prints steal for both
            // sides.
            conditions.stealPercent = 0.0;
            return json{{"id", id},
                        {"title", "x"},
                        {"state", "done"},
                        {"outcome", {{"status", "ok"}, {"score", passes[1]}}},
                        {"conditions", resultConditionsJSON(conditions)},
                        {"passes", list}};
        };
        results.push_back(entry("cpuInteger", std::move(cpuPasses), otherLoad));
        // The same scores and load in every run, so this benchmark comes out within the noise and
        // adds no contention line of its own. What a test sees change comes from the arguments.
        results.push_back(entry("ssdSequential", {500, 505, 495}, 0.5));
        RunConditions conditions;
        conditions.start.cpu.policies = {{"policy0", governor, std::nullopt}};
        // The first flag stands for mains and the second for battery, and exactly one of them is
        // set.
        conditions.start.power = {!onBattery, onBattery};
        conditions.machine.kernelRelease = kernel;
        conditions.storage.filesystemType = "ext4";
        // The extra braces around the machine row matter: the JSON library turns a brace list made
        // up only of pairs that begin with a string into an object, and machine has to be a list
        // of label and value rows.
        return {{"results", results},
                {"conditions", runConditionsJSON(conditions)},
                {"machine", {{{"label", "CPU"}, {"value", "Test CPU"}}}}};
    }

    // Set by SetUp for each test and deleted with all its files by TearDown, so a path from write
    // is good only within its own test.
    fs::path dir;
};

TEST_F(CompareFiles, NamesVerdictsAndTheConditionsThatDiffer) {
    // The two runs differ in the CPU scores, the load during the CPU benchmark, the governor and
    // the power source. The kernel is the same, as a control that must not be reported.
    const auto before = write("a.json", run({1000, 1010, 990}, 0.3, "performance", false, "6.1.0").dump());
    const auto after = write("b.json", run({800, 810, 790}, 26.7, "powersave", true, "6.1.0").dump());
    const auto result = compare({before, after});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // 1000 to 800 is -20.0%, and 20 points between the lowest and highest pass give 2.0% of 1000
    // and 2.5% of 800. A very small p is shown as a bound instead of being rounded to zero.
    EXPECT_NE(result.out.find("CPU Single-Core  1000.0 pts  800.00 pts  -20.0%  2.0% / 2.5%  <0.001  slower"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("slower"), std::string::npos);
    EXPECT_NE(result.out.find("SSD Sequential"), std::string::npos);
    // Only the CPU benchmark appears under contention, since the SSD one has a load of 0.5% on
    // both sides.
    EXPECT_NE(
        result.out.find("Conditions that differ:\n"
                        "  contention: CPU Single-Core: other processes 0.3% -> 26.7%, steal 0.0% -> 0.0% of "
                        "the machine\n"
                        "  governor: performance -> powersave\n"
                        "  power source: mains -> battery\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("kernel"), std::string::npos);  // the same on both sides

    const auto asJSON = compare({"--json", before, after});
    ASSERT_EQ(asJSON.code, 0);
    const auto report = nlohmann::json::parse(asJSON.out);
    EXPECT_EQ(report["benchmarks"][0]["verdict"], "slower");
    EXPECT_EQ(report["benchmarks"][1]["verdict"], "within the noise");
    // The JSON holds p as a number, where the table shows only that it is below 0.001.
    EXPECT_LT(report["benchmarks"][0]["pValue"].get<double>(), 0.05);
    EXPECT_EQ(report["differences"][0]["name"], "contention");
}

// A result card carries its run's JSON, so two cards compare like the two runs they came from.
TEST_F(CompareFiles, ResultCardsCompareLikeTheirRuns) {
    // A string_view brings its length along, so the IHDR data, which starts with zero bytes, goes
    // in whole instead of ending at the first of them.
    const auto chunk = [](std::string_view type, std::string_view data) {
        std::string out;
        png::appendChunk(out, type, data);
        return out;
    };
    // A 1 x 1 picture: its pixels do not matter here, only its chunks.
    const std::string picture = std::string(png::signature) +
                                chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13)) +
                                chunk("IEND", "");
    // Puts the report into the picture's text chunk and returns the path of the written card.
    // EXPECT_TRUE is used because the fatal ASSERT form can't leave a lambda that returns a value;
    // if the insert fails, an empty file is written and the comparison then fails too. The
    // parameter is the plain JSON type, which sorts its keys, so reading a card can't depend on
    // their order.
    const auto card = [&](const std::string& name, const nlohmann::json& report) {
        const auto carried = png::insertTextChunk(picture, png::resultCardKeyword, report.dump());
        EXPECT_TRUE(carried.has_value());
        return write(name, carried.value_or(""));
    };
    const auto before = card("a.png", run({1000, 1010, 990}, 0.3, "performance", false, "6.1.0"));
    const auto after = card("b.png", run({800, 810, 790}, 0.3, "performance", false, "6.1.0"));
    const auto result = compare({before, after});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("-20.0%"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("slower"), std::string::npos) << result.out;

    // The same picture without the text chunk is a readable PNG that carries no run, and its
    // message has to say so rather than call the file damaged.
    const auto bare = write("bare.png", picture);
    const auto refused = compare({bare, after});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("without Tallyforge result data"), std::string::npos) << refused.err;
}

// A run saved when the GPU and OS rows were still called "Metal GPU" and "macOS" compares its
// machine with a run of today.
TEST_F(CompareFiles, OlderMachineLabelsCompareWithTodays) {
    // Scores and conditions are equal in both runs, so the machine rows are all that can differ.
    // Each old label must pair with its present one, or the values would never be set against each
    // other.
    auto older = run({1000, 1010, 990}, 0, "performance", false, "6.1");
    older["machine"] = {{{"label", "Metal GPU"}, {"value", "llvmpipe (LLVM 14)"}},
                        {{"label", "macOS"}, {"value", "Debian GNU/Linux 11 (bullseye)"}}};
    auto newer = run({1000, 1010, 990}, 0, "performance", false, "6.1");
    newer["machine"] = {{{"label", "Vulkan GPU"}, {"value", "llvmpipe (LLVM 15)"}},
                        {{"label", "OS"}, {"value", "Debian GNU/Linux 12 (bookworm)"}}};
    const auto result = compare({write("a.json", older.dump()), write("b.json", newer.dump())});
    ASSERT_EQ(result.code, 0) << result.err;
    // The lines use today's labels, even though BEFORE was saved with the old ones.
    EXPECT_NE(
        result.out.find("  machine (Vulkan GPU): llvmpipe (LLVM 14) -> llvmpipe (LLVM 15)\n"
                        "  machine (OS): Debian GNU/Linux 11 (bullseye) -> Debian GNU/Linux 12 (bookworm)\n"),
        std::string::npos)
        << result.out;
}

TEST_F(CompareFiles, FailOnSlowerExitsOneOnlyBeyondItsPercentage) {
    // 1000 to 800 is 20 % slower, which is beyond a limit of 5 and inside a limit of 25. The calls
    // below also cover both spellings of the option, with the percentage as the next argument and
    // after an equals sign.
    const auto before = write("a.json", run({1000, 1010, 990}, 0, "performance", false, "6.1").dump());
    const auto after = write("b.json", run({800, 810, 790}, 0, "performance", false, "6.1").dump());
    EXPECT_EQ(compare({"--fail-on-slower", "5", before, after}).code, 1);
    EXPECT_EQ(compare({"--fail-on-slower=25", before, after}).code, 0);
    EXPECT_EQ(compare({"--fail-on-slower", "5", after, before}).code, 0);  // faster is no failure
}

// The message leaves out the program's prefix and the newline, which the test adds itself.
struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class CompareArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CompareArguments, ExitTwoWithOneLine) {
    std::ostringstream out;
    std::ostringstream err;
    // The files named a and b are never created, so a fault in the arguments has to be reported
    // before either file is looked for.
    EXPECT_EQ(runCompare(GetParam().arguments, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), std::string("tallyforge-cli: ") + GetParam().message + "\n");
}

// "nan" has its own case because number parsers commonly accept it, while every ordered comparison
// with it is false, so a check for values below 0 alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareArguments,
    ::testing::Values(
        BadArguments{"none",
                     {},
                     "compare needs two runs (files, or kept runs: a number, last or previous): compare "
                     "[--json] [--fail-on-slower PCT] [--history URL] BEFORE AFTER"},
        BadArguments{"three",
                     {"a", "b", "c"},
                     "compare needs two runs (files, or kept runs: a number, last or previous): compare "
                     "[--json] [--fail-on-slower PCT] [--history URL] BEFORE AFTER"},
        BadArguments{"percentMissing", {"a", "b", "--fail-on-slower"}, "--fail-on-slower needs a percentage"},
        BadArguments{"percentNotANumber",
                     {"--fail-on-slower", "lots", "a", "b"},
                     "--fail-on-slower needs a percentage of 0 or more, not 'lots'"},
        BadArguments{"percentNaN",
                     {"--fail-on-slower=nan", "a", "b"},
                     "--fail-on-slower needs a percentage of 0 or more, not 'nan'"},
        BadArguments{"unknownOption", {"--fast", "a", "b"}, "unknown option '--fast' for compare"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile files as BEFORE against a good AFTER: exit 2, one line naming the file, nothing on
// standard output.
struct HostileCase {
    const char* name;
    // A function rather than a ready path, since the table can't know the directory that SetUp
    // makes for each test. The directory is passed as well because dir is protected in the fixture
    // and out of reach for these functions.
    std::function<std::string(CompareFiles&, const fs::path&)> make;  // returns the path
    const char* message;                                              // a part of the one line
};

// Adds the parameter to the file fixture through WithParamInterface. TestWithParam would bring in
// a second Test base next to the one CompareFiles already has.
class CompareHostile : public CompareFiles, public ::testing::WithParamInterface<HostileCase> {};

// The least a run needs to be read: one known benchmark with an ok outcome and a score. Passes,
// conditions and machine may all be absent.
std::string good() {
    return R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok", "score": 100}}]})";
}

std::string contentFile(const fs::path& dir, const std::string& text) {
    const fs::path path = dir / "before.json";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// The text is captured by value, because the file is written only when the test runs, long after
// this call has returned.
std::function<std::string(CompareFiles&, const fs::path&)> content(const std::string& text) {
    return [text](CompareFiles&, const fs::path& dir) { return contentFile(dir, text); };
}

TEST_P(CompareHostile, ExitsTwoWithOneLine) {
    const std::string before = GetParam().make(*this, dir);
    const std::string after = write("after.json", good());
    const auto result = compare({before, after});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    // The first newline must be the last character, which rules out a second line as well as a
    // missing line end. The check for empty text above keeps size() - 1 from wrapping around.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // exactly one line
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(result.err.rfind("tallyforge-cli: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Each message shows how far a file must get. The 8 MiB of brackets have to pass the size limit
// and stop at the nesting check, while 100 MiB stop at the size. The truncated run is cut after 40
// characters, in the middle of the key "outcome". The binary text and the cut card are given
// explicit lengths because they contain zero bytes; the card's 16 bytes end after the IHDR type,
// before the 13 bytes of data it announces.
INSTANTIATE_TEST_SUITE_P(
    Files, CompareHostile,
    ::testing::Values(
        HostileCase{"missing", [](CompareFiles&, const fs::path& d) { return (d / "nope.json").string(); },
                    "cannot be opened: No such file or directory"},
        HostileCase{"directory", [](CompareFiles&, const fs::path& d) { return d.string(); },
                    "is a directory"},
        HostileCase{"fifoWithoutWriter",
                    [](CompareFiles&, const fs::path& d) {
                        // Opening a FIFO for reading normally waits until a writer appears, and
                        // none ever does here. The command has to recognise the file type without
                        // that wait, or the test would hang.
                        const fs::path path = d / "fifo";
                        ::mkfifo(path.c_str(), 0600);
                        return path.string();
                    },
                    "is not a regular file"},
        HostileCase{"hundredMegabytes",
                    [](CompareFiles&, const fs::path& d) {
                        const fs::path path = d / "big.json";
                        // Starts as a good run and is then stretched with zero bytes to
                        // 104,857,600 bytes; the refusal has to name the size, not the content.
                        std::ofstream(path) << good();
                        fs::resize_file(path, 100u << 20);  // sparse: costs no disk
                        return path.string();
                    },
                    "is too large to be a Tallyforge run"},
        HostileCase{"empty", content(""), "is empty"},
        HostileCase{"truncated", content(good().substr(0, 40)), "is not valid JSON"},
        HostileCase{
            "notANumber",
            content(R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok", "score": NaN}}]})"),
            "is not valid JSON"},
        HostileCase{
            "numberBeyondDouble",
            content(R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok", "score": 1e999}}]})"),
            "BEFORE"},
        HostileCase{
            "negativeScore",
            content(R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok", "score": -5}}]})"),
            "results[0].outcome.score is not a finite score"},
        HostileCase{
            "scoreAsText",
            content(R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok", "score": "100"}}]})"),
            "results[0].outcome.score is not a finite score"},
        HostileCase{"statusAsNumber",
                    content(R"({"results": [{"id": "cpuInteger", "outcome": {"status": 1, "score": 1}}]})"),
                    "results[0].outcome has no status"},
        HostileCase{"idAsNumber", content(R"({"results": [{"id": 3}]})"), "results[0] has no benchmark id"},
        HostileCase{"unknownID", content(R"({"results": [{"id": "warpDrive"}]})"),
                    "names no known benchmark"},
        HostileCase{"twice", content(R"({"results": [{"id": "cpuInteger"}, {"id": "cpuInteger"}]})"),
                    "lists cpuInteger twice"},
        HostileCase{"passesAsObject",
                    content(R"({"results": [{"id": "cpuInteger", "outcome": null, "passes": {"a": 1}}]})"),
                    "results[0].passes is not a list"},
        HostileCase{
            "passWithoutScore",
            content(R"({"results": [{"id": "cpuInteger", "outcome": null, "passes": [{"status": "ok"}]}]})"),
            "results[0].passes[0].score is not a finite score"},
        HostileCase{"resultsAsObject", content(R"({"results": {"id": "cpuInteger"}})"),
                    "not a Tallyforge run"},
        HostileCase{"anotherShape", content(R"([1, 2, 3])"), "not a Tallyforge run"},
        HostileCase{"deeplyNested", content(std::string(8u << 20, '[')), "nested too deeply"},
        HostileCase{"bracketsInsideStringsAreText",
                    // The escaped quote does not end the string, so the brackets are text.
                    content("{\"results\": [{\"id\": \"\\\"" + std::string(100, '[') + "\"}]}"),
                    "names no known benchmark"},
        HostileCase{"invalidUTF8", content("{\"results\": [{\"id\": \"cpu\xff\xfe\"}]}"),
                    "is not valid JSON"},
        HostileCase{"binary", content(std::string("\x00\x01\x02garbage\xff", 11)), "is not valid JSON"},
        HostileCase{"truncatedCard", content(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
                    "is a damaged PNG"},
        HostileCase{"noBenchmarkInCommon",
                    content(R"({"results": [{"id": "ssdRandom", "outcome": {"status": "ok", "score": 1}}]})"),
                    "BEFORE and AFTER have no benchmark in common"}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the arithmetic to the ends of the double range: the change from 1e-300 to 1.7e308 is too
// large for a double, and so is the sum of the AFTER passes.
TEST_F(CompareFiles, HugeFiniteScoresAndOddConditionsStillCompare) {
    // Nearly every condition here has the wrong type. Unlike a bad score, which ends the command
    // with exit 2, these must not stop the comparison.
    const auto before = write("a.json", R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok",
        "score": 1e-300}, "passes": [{"score": 1e-300}, {"score": 2e-300}, {"score": 1e-300}],
        "conditions": {"otherLoadPercent": "lots", "start": [1, 2], "coreThrottleEvents": -4}}],
        "conditions": {"machine": 7, "start": {"cpu": {"policies": [3, {"governor": 1}]}}}, "machine": [1, {}]})");
    const auto after = write("b.json", R"({"results": [{"id": "cpuInteger", "outcome": {"status": "ok",
        "score": 1.7e308}, "passes": [{"score": 1.7e308}, {"score": 1.6e308}, {"score": 1.79e308}]}]})");
    const auto result = compare({before, after});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("CPU Single-Core"), std::string::npos);
    const auto asJSON = compare({"--json", before, after});
    ASSERT_EQ(asJSON.code, 0);
    // JSON has no way to write infinity or NaN, so a result that overflowed has to be written as
    // something a parser still accepts.
    EXPECT_TRUE(nlohmann::json::accept(asJSON.out)) << asJSON.out;
}

// --- The conditions in the run JSON ---------------------------------------------------------

TEST(ConditionsJSON, RoundTripsEveryField) {
    ResultConditions result;
    // Start and end differ in governor, in the optional third value of the policy and in every
    // flag, so reading one in place of the other breaks the equality.
    result.start = {CPUSettings{{{"policy0", "powersave", "balance_power"}}, true}, PowerSource{false, true}};
    result.end = {CPUSettings{{{"policy0", "performance", std::nullopt}}, false}, PowerSource{true, false}};
    result.frequency = FrequencyRange{800, 4200};
    result.coreThrottleEvents = 3;
    // A count of zero is a finding of its own and has to come back as zero, next to the 3 above.
    result.packageThrottleEvents = 0;
    result.stealPercent = 1.5;
    result.otherLoadPercent = 27.25;
    result.testFileCachedPercent = 100;
    // Goes through text, as a saved run does, and compares the whole struct. A field that the
    // writer or the reader forgets returns at its default and fails here when its value was
    // another.
    EXPECT_EQ(resultConditionsFromJSON(nlohmann::json::parse(resultConditionsJSON(result).dump())), result);

    RunConditions run;
    // 8LL << 30 is 8,589,934,592, which doesn't fit in 32 bits. The LL suffix is needed for the
    // shift itself, and the number must survive the round trip unshortened.
    run.machine = {true, "KVM", "6.1.0-13-amd64", 8LL << 30, 0, 0.75};
    run.start = result.start;
    run.end = result.end;
    run.storage = {"/var/tmp", "ext4", "nvme0n1", "Samsung SSD", false};
    EXPECT_EQ(runConditionsFromJSON(nlohmann::json::parse(runConditionsJSON(run).dump())), run);
    // A run with nothing recorded must read back as nothing recorded, without unset values turning
    // into measured ones.
    EXPECT_EQ(runConditionsFromJSON(nlohmann::json::parse(runConditionsJSON(RunConditions{}).dump())),
              RunConditions{});
}

}  // namespace
}  // namespace tallyforge::cli
