/*
 * Checks the text and JSON that a run's results are turned into, using rows built by hand so that
 * no benchmark has to run. Rows are looked up by benchmark id, while a separate id list decides
 * which appear and in what order. Pass scores and held paces are optional side tables that add
 * columns to the outcome table. Most expectations are whole strings, so key order, column widths
 * and rounding are fixed along with the values.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "cli/cli_report.h"

namespace tallyforge::cli {
namespace {

using B = BenchmarkID;

// The id list differs from the order in which the rows are filled and names cpuInteger, which has
// no row: it is still reported, as idle with a null outcome. Comparing the dumped text also fixes
// the order of the keys.
TEST(ResultsJSONTest, CarriesRowsInRunOrderSummaryAndTotal) {
    BenchmarkRows rows;
    rows[B::memoryStream] = {TestRunState::done, BenchmarkOutcome{OutcomeStatus::ok,
                                                                  1234.5,
                                                                  {"Bandwidth", "20.50", "GB/s"},
                                                                  MeasurementLine{"Passes", "12", ""},
                                                                  12.25,
                                                                  "Triad."}};
    rows[B::openCLCompute] = {TestRunState::skipped, BenchmarkOutcome::skipped("No OpenCL.")};
    // A fixed instant keeps finishedAt the same on every run; it is written in UTC.
    const WallTime when = std::chrono::system_clock::from_time_t(1'800'000'000);
    // The absent GPU peak must come out as null, not as zero or a missing key.
    const RunSummary summary{"Selected Test Summary", 1, 1, 0, 3, 1234.5, 20.0, 61.5, std::nullopt, when};

    const auto report = resultsJSON(rows, {B::openCLCompute, B::memoryStream, B::cpuInteger}, summary, 94.96,
                                    {{"Processor", "Xeon"}, {"Memory", "24.0 GB"}});
    EXPECT_EQ(
        report.dump(),
        R"({"results":[)"
        R"({"id":"openCLCompute","title":"OpenCL Compute","state":"skipped","outcome":)"
        R"({"status":"skipped","score":0.0,"primary":{"label":"Status","value":"Skipped","unit":""},)"
        R"("secondary":null,"duration":0.0,"detail":"No OpenCL."}},)"
        R"({"id":"memoryStream","title":"Memory Stream","state":"done","outcome":)"
        R"({"status":"ok","score":1234.5,"primary":{"label":"Bandwidth","value":"20.50","unit":"GB/s"},)"
        R"("secondary":{"label":"Passes","value":"12","unit":""},"duration":12.25,"detail":"Triad."}},)"
        R"({"id":"cpuInteger","title":"CPU Single-Core","state":"idle","outcome":null}],)"
        R"("summary":{"title":"Selected Test Summary","completed":1,"skipped":1,"failed":0,)"
        R"("total":3,"score":1234.5,"duration":20.0,"peakCPU":61.5,"peakGPU":null,)"
        R"("finishedAt":"2027-01-15T08:00:00Z"},"totalScore":94.96,)"
        R"("machine":[{"label":"Processor","value":"Xeon"},{"label":"Memory","value":"24.0 GB"}]})");
}

TEST(ResultsJSONTest, TheVisualTourSaysWhetherItRanOffScreen) {
    BenchmarkRows rows;
    rows[B::metalVisual] = {TestRunState::failed, BenchmarkOutcome::failed("Closed.")};
    for (const bool offscreen : {true, false}) {
        const auto report =
            resultsJSON(rows, {B::cpuInteger, B::metalVisual}, std::nullopt, 0, {}, offscreen);
        // Only the visual tour's row carries the key, and there it is written even when false.
        EXPECT_FALSE(report["results"][0].contains("offscreen"));
        EXPECT_EQ(report["results"][1]["offscreen"], offscreen);
        const std::string table = outcomeTable(rows, {B::metalVisual}, offscreen);
        EXPECT_EQ(table.find("GPU Visual Tour (off screen)") != std::string::npos, offscreen) << table;
    }
}

// The summary key stays, with null as its value, so a reader can look it up without testing for it
// first.
TEST(ResultsJSONTest, StoppedRunHasNoSummary) {
    const auto report = resultsJSON({}, {}, std::nullopt, 0, {});
    EXPECT_EQ(report.dump(), R"({"results":[],"summary":null,"totalScore":0.0,"machine":[]})");
}

// The two numbers are the machine's processors and those this process may use. With 16 and 16 the
// rows pass through unchanged; with 16 and 3 a row is put directly after Cores, not at the end.
TEST(MachineRowsTest, NameTheUsableCoresOnlyWhenThisProcessMayUseFewer) {
    const std::vector<SystemSnapshot::Row> snapshot = {
        {"CPU", "Xeon"}, {"Cores", "16 logical cores"}, {"Memory", "24.0 GB"}};
    const auto labelsAndValues = [](const std::vector<MachineRow>& rows) {
        std::string text;
        for (const auto& row : rows) text += row.label + "=" + row.value + ";";
        return text;
    };
    EXPECT_EQ(labelsAndValues(machineRows(snapshot, 16, 16)),
              "CPU=Xeon;Cores=16 logical cores;Memory=24.0 GB;");
    EXPECT_EQ(labelsAndValues(machineRows(snapshot, 16, 3)),
              "CPU=Xeon;Cores=16 logical cores;Usable cores=3 of 16;Memory=24.0 GB;");
}

TEST(ReportTextTest, TemperaturesAndTable) {
    // With no reading at all the parts collapse into one word; with at least one, the missing part
    // is named.
    EXPECT_EQ(temperatureText({}), "Temperatures: Unavailable");
    EXPECT_EQ(temperatureText({54.0, std::nullopt, std::nullopt}),
              "Temperatures: CPU 54.0 °C, GPU Unavailable");
    BenchmarkRows rows;
    rows[B::cpuInteger] = {TestRunState::done, BenchmarkOutcome{OutcomeStatus::ok,
                                                                980.25,
                                                                {"Single-Core", "1.00", "units/s"},
                                                                MeasurementLine{"Threads", "1", ""},
                                                                15.04,
                                                                "Mix."}};
    // A column is as wide as its widest cell plus two spaces: "CPU Single-Core" has 15 characters,
    // so Status starts after 17. The idle row ends at its dash, without padding. 15.04 s is
    // rounded to one decimal.
    EXPECT_EQ(outcomeTable(rows, {B::cpuInteger, B::ssdRandom}),
              "Benchmark        Status  Score       Result        Also       Duration\n"
              "CPU Single-Core  done    980.25 pts  1.00 units/s  Threads 1  15.0 s\n"
              "SSD Random       idle    -\n");
}

// Builds a finished row with no secondary measurement, so its Also cell is blank. The label "Rate"
// and the detail "D." do not show in the table of a successful row.
BenchmarkRowState okRow(double score, std::string value) {
    return {TestRunState::done,
            BenchmarkOutcome{
                OutcomeStatus::ok, score, {"Rate", std::move(value), "MB/s"}, std::nullopt, 45.0, "D."}};
}

// Accuracy Mode's spread and confidence, which the table showed nowhere before.
TEST(ReportTextTest, SeveralPassesAddSpreadAndConfidence) {
    BenchmarkRows rows;
    rows[B::cpuFloating] = okRow(1000, "1.00");
    rows[B::cineTile] = okRow(500, "2.00");
    rows[B::ssdRandom] = {TestRunState::failed, BenchmarkOutcome::failed("Accuracy Mode stopped.")};
    // Spread is the range of the passes over their middle score: (1010 - 990) / 1000 is 2.0%, and
    // (520 - 450) / 500 is 14.0%, where the mean of 490 would give 14.3%. The middle score equals
    // the row's own score here. ssdRandom has two scores but failed, so it gets no figures.
    const PassScores passes{
        {B::cpuFloating, {990, 1000, 1010}}, {B::cineTile, {450, 500, 520}}, {B::ssdRandom, {5, 6}}};
    EXPECT_EQ(
        outcomeTable(rows, {B::cpuFloating, B::cineTile, B::ssdRandom}, false, passes),
        "Benchmark        Status  Score       Result                  Also  Duration  Spread  Confidence\n"
        "CPU Multi-Core   done    1000.0 pts  1.00 MB/s                     45.0 s    2.0%    High\n"
        "CPU Tile Render  done    500.00 pts  2.00 MB/s                     45.0 s    14.0%   Unstable\n"
        "SSD Random       failed  -           Accuracy Mode stopped.        0.0 s     -\n");
    // One pass each: the table of a standard run, without the two columns.
    const PassScores single{{B::cpuFloating, {1000}}, {B::cineTile, {500}}};
    EXPECT_EQ(outcomeTable(rows, {B::cpuFloating, B::cineTile}, false, single),
              outcomeTable(rows, {B::cpuFloating, B::cineTile}));
    EXPECT_EQ(outcomeTable(rows, {B::cpuFloating, B::cineTile}).find("Spread"), std::string::npos);
}

// A benchmark that did not hold its pace shows its ratio; one that held it, or failed, shows none,
// and a run where every benchmark held its pace keeps the table without the column.
TEST(ReportTextTest, HeldPaceBelowTheLimitGetsAColumn) {
    // Thirteen samples, one a second from 0 to 12. The first has no rate set, and the rate changes
    // after second 6, so the first and last thirds each hold a single value and their ratio is
    // last / first.
    const auto timeline = [](double first, double last) {
        Timeline t{"units/s", {}};
        for (int i = 0; i <= 12; ++i) {
            TimelineSample sample;
            sample.seconds = i;
            if (i > 0) sample.rate = i <= 6 ? first : last;
            t.samples.push_back(sample);
        }
        return t;
    };
    HeldPaces paces;
    addHeldPace(paces, B::cpuFloating, timeline(1000, 720));
    addHeldPace(paces, B::cineTile, timeline(1000, 950));
    addHeldPace(paces, B::ssdRandom, timeline(1000, 100));
    // Writes first, reads after: the sequential storage tests' thirds are no pace to hold.
    addHeldPace(paces, B::ssdSequential, timeline(1000, 100));
    // Tried rising and falling: the fall to a tenth would be recorded for another benchmark, as it
    // is for ssdRandom above, so the exclusion goes by id and not by ratio.
    addHeldPace(paces, B::ssdRealSpeed, timeline(100, 1000));
    addHeldPace(paces, B::ssdRealSpeed, timeline(1000, 100));
    // The two are cpuFloating at 0.72 and ssdRandom at 0.1; cineTile at 0.95 counts as having held
    // its pace and is not stored.
    ASSERT_EQ(paces.size(), 2U);
    EXPECT_NEAR(paces.at(B::cpuFloating), 0.72, 1e-9);

    BenchmarkRows rows;
    rows[B::cpuFloating] = okRow(1000, "1.00");
    rows[B::cineTile] = okRow(500, "2.00");
    rows[B::ssdRandom] = {TestRunState::failed, BenchmarkOutcome::failed("Stopped.")};
    const std::vector<BenchmarkID> ids{B::cpuFloating, B::cineTile, B::ssdRandom};
    // ssdRandom has a stored pace, yet its cell stays empty because the row failed: the table
    // checks the outcome as well as the map.
    EXPECT_EQ(outcomeTable(rows, ids, false, {}, paces),
              "Benchmark        Status  Score       Result     Also  Duration  Held pace\n"
              "CPU Multi-Core   done    1000.0 pts  1.00 MB/s        45.0 s    0.72x\n"
              "CPU Tile Render  done    500.00 pts  2.00 MB/s        45.0 s\n"
              "SSD Random       failed  -           Stopped.         0.0 s\n");
    EXPECT_EQ(outcomeTable(rows, ids, false, {}, {}).find("Held pace"), std::string::npos);
}

// The runner takes the spreads from the run's pass records: ok passes, in pass order.
TEST(ReportTextTest, PassScoresComeFromTheRecords) {
    // The paths name nothing real, since the scores below depend only on the outcomes handed to
    // the recorder.
    RunConditionsRecorder recorder(ConditionsProbe("/nonexistent"), "/nonexistent",
                                   std::chrono::milliseconds(5));
    recorder.runStarted();
    // A pass is opened before its outcome is recorded, and both calls fall between
    // benchmarkStarted and benchmarkFinished.
    const auto pass = [&](OutcomeStatus status, double score) {
        recorder.beginPass();
        BenchmarkOutcome outcome;
        outcome.status = status;
        outcome.score = score;
        recorder.passFinished(outcome);
    };
    recorder.benchmarkStarted(B::memoryStream);
    for (double score : {52.0, 50.0, 51.0}) pass(OutcomeStatus::ok, score);
    recorder.benchmarkFinished(B::memoryStream);
    recorder.benchmarkStarted(B::ssdRandom);
    pass(OutcomeStatus::ok, 9);
    pass(OutcomeStatus::failed, 0);
    recorder.benchmarkFinished(B::ssdRandom);
    recorder.runFinished(false);

    // The scores stay in pass order, 52, 50, 51, unsorted. The failed pass of ssdRandom is
    // dropped, leaving 9 alone, and cpuInteger, which never started, gets no entry instead of an
    // empty one.
    const PassScores scores = passScoresOf(recorder, {B::memoryStream, B::ssdRandom, B::cpuInteger});
    EXPECT_EQ(scores, (PassScores{{B::memoryStream, {52, 50, 51}}, {B::ssdRandom, {9}}}));
    BenchmarkRows rows;
    rows[B::memoryStream] = okRow(51, "3.00");
    // (52 - 50) / 51 is 3.9%, which falls between the High and Unstable cases tested above.
    EXPECT_NE(outcomeTable(rows, {B::memoryStream}, false, scores).find("  3.9%    Good\n"),
              std::string::npos);
}

// A detail or summary title from a shared run cannot reach the terminal, nor break the columns.
TEST(ReportTextTest, TextFromARunIsShownEscaped) {
    BenchmarkRows rows;
    rows[B::cpuInteger] = {TestRunState::failed,
                           BenchmarkOutcome::failed("bad\x1b]0;owned\x07\nRUN 9 faster")};
    rows[B::ssdRandom] = okRow(10, "1.00");
    // Widths are measured after escaping: the 26 characters of the detail become 37, and the Also
    // column starts two spaces past that. Measuring the raw text would shift the columns, and a
    // raw line break would split the row in two.
    EXPECT_EQ(outcomeTable(rows, {B::cpuInteger, B::ssdRandom}),
              "Benchmark        Status  Score      Result                                 Also  Duration\n"
              "CPU Single-Core  failed  -          bad\\u001B]0;owned\\u0007\\nRUN 9 faster        0.0 s\n"
              "SSD Random       done    10.00 pts  1.00 MB/s                                    45.0 s\n");
    RunSummary summary{"Full\x1b[2J Suite", 1, 0, 0, 1, 10, 1, std::nullopt, std::nullopt, {}};
    // The first 21 characters are just the escaped title with its colon and space, so the wording
    // of the rest is left open here.
    EXPECT_EQ(summaryText(summary, 1).substr(0, 21), "Full\\u001B[2J Suite: ");
}

}  // namespace
}  // namespace tallyforge::cli
