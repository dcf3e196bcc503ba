// The conditions recorder over a copy of a fixture tree whose counters the test moves between
// the start and the end of a benchmark, and the store recording conditions and every pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "conditions_fixture.h"
#include "fake_timeline_time.h"
#include "platform/counters_board.h"
#include "platform/temp_directory.h"
#include "run/condition_notes.h"
#include "run/conditions_json.h"
#include "run/held_pace.h"
#include "run/run_conditions.h"
#include "run/run_timelines.h"
#include "store_fixture.h"

namespace tallyforge::testing {
namespace {

namespace fs = std::filesystem;
using B = BenchmarkID;

constexpr auto kFast = std::chrono::milliseconds(5);

TEST(RunConditionsRecorder, MeasuresContentionThrottlingAndFrequencyOfOneBenchmark) {
    const FixtureCopy tree("laptop");
    RunConditionsRecorder recorder(tree.probe(), "/home/someone", kFast);
    recorder.runStarted();
    // The start counters are read here, so the writes below must come after this call and before
    // benchmarkFinished, which reads them again. The conditions are the differences between the
    // two readings.
    recorder.benchmarkStarted(B::cpuFloating);
    // 1700 ticks pass: 1100 busy, of which this process used 600, and 100 stolen.
    tree.write("proc/stat", "cpu  2000 20 400 8500 50 10 5 100 0 0\n");
    // Fields 14 and 15 are user and system time: 750 + 150 = 900 ticks. With the 600 this process
    // is said to have used, the fixture's own file stands at 300.
    tree.write("proc/self/stat", "4242 (tallyforge) S 1 4242 4242 0 -1 0 0 0 0 0 750 150 0 0 20 0\n");
    // Two more than the fixture's count of 3. The package count is left as it was, so its
    // difference below is 0 and not absent.
    tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "5\n");
    recorder.beginPass();
    recorder.passFinished(okOutcome(250, "12.50", "units/s"));
    recorder.benchmarkFinished(B::cpuFloating);

    const ResultRecord* record = recorder.result(B::cpuFloating);
    ASSERT_NE(record, nullptr);
    const ResultConditions& c = record->conditions;
    ASSERT_TRUE(c.otherLoadPercent && c.stealPercent);
    // 1100 busy ticks less the 600 of this process leave 500 for others, about 29.4 % of the 1700
    // that passed. The shares are of the machine's whole time, not of its busy time.
    EXPECT_NEAR(*c.otherLoadPercent, 500.0 / 1700.0 * 100.0, 1e-9);
    EXPECT_NEAR(*c.stealPercent, 100.0 / 1700.0 * 100.0, 1e-9);
    EXPECT_EQ(c.coreThrottleEvents, std::optional<std::uint64_t>(2));
    EXPECT_EQ(c.packageThrottleEvents, std::optional<std::uint64_t>(0));
    EXPECT_EQ(c.frequency, (FrequencyRange{1200, 2800}));
    EXPECT_EQ(c.start.cpu.policies.at(0).governor, std::optional<std::string>("powersave"));
    EXPECT_EQ(c.end.power, (PowerSource{false, true}));
    EXPECT_EQ(record->passes,
              (std::vector<PassRecord>{{OutcomeStatus::ok, 250, "12.50", "units/s", std::nullopt, {}}}));

    EXPECT_EQ(recorder.run().storage.blockDevice, std::optional<std::string>("nvme0n1"));
    EXPECT_EQ(recorder.run().machine.kernelRelease, std::optional<std::string>("6.1.0-13-amd64"));
    // Finishing a benchmark does not close the run: its end conditions stay absent until
    // runFinished.
    EXPECT_FALSE(recorder.run().end);
    recorder.runFinished(false);
    EXPECT_TRUE(recorder.run().end);
}

// Another Tallyforge run is noted on each benchmark it overlapped: one going on when the
// benchmark started, and one that came and went during it; a benchmark after both had ended
// names neither. The names also survive the run's JSON.
TEST(RunConditionsRecorder, NotesTheOtherTallyforgeRunsThatOverlappedEachBenchmark) {
    // mkdtemp replaces the X characters in place, so it needs this writable string, and the path
    // may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "tallyforge-overlap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const ScratchDirectory scratch{fs::path(pattern)};
    // The test does not create this folder itself, so the check at the end also shows that nothing
    // of the registrations remains once the run is over.
    const fs::path folder = scratch.path() / "shared";
    const FixtureCopy tree("laptop");
    RunConditionsRecorder recorder(tree.probe(), "/home/someone", kFast);
    recorder.registerRunsIn(folder, "the app, process 1");
    // Takes one benchmark through its full sequence of calls and runs the given action between its
    // start and its end. The names are returned by value, so later benchmarks cannot change them.
    const auto measure = [&](BenchmarkID id, const std::function<void()>& during) {
        recorder.benchmarkStarted(id);
        during();
        recorder.beginPass();
        recorder.passFinished(okOutcome(250, "12.50", "units/s"));
        recorder.benchmarkFinished(id);
        return recorder.result(id)->conditions.otherRuns;
    };
    using Names = std::vector<std::string>;

    recorder.runStarted();
    EXPECT_EQ(measure(B::cpuInteger, [] {}), Names{});
    EXPECT_EQ(measure(B::cpuFloating,
                      [&] {
                          // The registration lives only as long as this lambda, so it is gone
                          // again before benchmarkFinished. A look at the folder at the start and
                          // at the end alone would miss it.
                          auto runner = RunRegistration::enter(folder, "the runner, process 2");
                          ASSERT_TRUE(runner) << runner.error();
                      }),
              Names{"the runner, process 2"});
    // Process 2 left during the benchmark before, so its name must not carry over into this one.
    EXPECT_EQ(measure(B::memoryStream, [] {}), Names{});
    {
        // Entered before the benchmark starts and held until the block closes, so this run is
        // there for the whole measurement.
        auto runner = RunRegistration::enter(folder, "the runner, process 3");
        ASSERT_TRUE(runner);
        EXPECT_EQ(measure(B::cineTile, [] {}), Names{"the runner, process 3"});
    }
    const ResultConditions overlapped = recorder.result(B::cineTile)->conditions;
    // Going through dump and parse compares what the text itself holds, not just the JSON object
    // in memory.
    EXPECT_EQ(resultConditionsFromJSON(nlohmann::json::parse(resultConditionsJSON(overlapped).dump())),
              overlapped);
    // With no other run the key is left out altogether; it is not written as an empty list.
    EXPECT_FALSE(
        resultConditionsJSON(recorder.result(B::memoryStream)->conditions).contains("otherTallyforgeRuns"));
    recorder.runFinished(false);
    EXPECT_FALSE(fs::exists(folder)) << "the run left its registration behind";
}

// A difference is only a measurement if the counter moved forward. After a reset, or with no file
// to read, the value stays absent, so that it can't be mistaken for a measured zero.
TEST(RunConditionsRecorder, CountersThatGoBackwardsOrAreMissingGiveNoContention) {
    const FixtureCopy tree("laptop");
    RunConditionsRecorder recorder(tree.probe(), "/", kFast);
    recorder.runStarted();
    recorder.benchmarkStarted(B::cpuInteger);
    tree.write("proc/stat", "cpu  1 0 0 0 0 0 0 0 0 0\n");  // a counter reset
    tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "0\n");
    recorder.benchmarkFinished(B::cpuInteger);
    const auto& c = recorder.result(B::cpuInteger)->conditions;
    EXPECT_EQ(c.otherLoadPercent, std::nullopt);
    EXPECT_EQ(c.stealPercent, std::nullopt);
    EXPECT_EQ(c.coreThrottleEvents, std::nullopt);

    // The same calls go through on a tree without the files. A record still exists, even with no
    // pass begun, and its conditions equal a default-constructed value.
    const FixtureCopy empty("empty");
    RunConditionsRecorder nothing(empty.probe(), "/", kFast);
    nothing.runStarted();
    nothing.benchmarkStarted(B::cpuInteger);
    nothing.benchmarkFinished(B::cpuInteger);
    nothing.runFinished(false);
    EXPECT_EQ(nothing.result(B::cpuInteger)->conditions, ResultConditions{});
}

TEST(Contention, SharesOfTheMachine) {
    const MachineCPUTimes start{1000, 400, 0};
    // The fields are total, busy and stolen ticks. 1000 ticks pass and 900 are busy; less this
    // process's 100 that is 800, or 80 %, and 50 stolen are 5 %. In the next case 100 busy less
    // 150 of its own would give -50, which is held at 0.
    const auto busy = contentionBetween(start, {2000, 1300, 50}, 100);
    ASSERT_TRUE(busy);
    EXPECT_DOUBLE_EQ(busy->otherLoadPercent, 80.0);
    EXPECT_DOUBLE_EQ(busy->stealPercent, 5.0);
    // This process read a little more than the machine counted: never below zero.
    EXPECT_DOUBLE_EQ(contentionBetween(start, {2000, 500, 0}, 150)->otherLoadPercent, 0.0);
    // No ticks passed between equal readings, so there is nothing to divide by and no result is
    // given.
    EXPECT_FALSE(contentionBetween(start, start, 0));
}

// The store with a recorder: every pass of an Accuracy Mode benchmark is recorded with what its
// thread observed, and a stopped run leaves no record of the benchmark in flight.
class StoreConditionsTest : public StoreTest {
protected:
    FixtureCopy tree{"vm"};
    // The recorder is handed over before any test starts a run, so the run is recorded from its
    // beginning.
    BenchmarkStore& makeRecordingStore() {
        auto& s = makeStore();
        s.setConditionsRecorder(std::make_unique<RunConditionsRecorder>(tree.probe(), "/var/tmp", kFast));
        return s;
    }
};

TEST_F(StoreConditionsTest, AccuracyModeRecordsEveryPassWithItsObservations) {
    // Counts the passes, so that each one gets its own score, text and residency. The scores are
    // out of order on purpose of the check below: the outcome is 300, the median of 300, 310 and
    // 290, which is also the first.
    std::atomic<int> pass{0};
    workloads.set(B::ssdRandom, [&pass](std::stop_token) {
        const double scores[] = {300, 310, 290};
        const int i = pass++;
        // The slot belongs to the pass running on this thread and is null without a recorder. The
        // residency is a fraction here and a percentage in the record: 0.25 becomes 25.0.
        if (PassObservations* observed = currentPassObservations())
            observed->testFileResidency = 0.25 * (i + 1);
        return okOutcome(scores[i], std::to_string(i), "IOPS");
    });
    auto& s = makeRecordingStore();
    s.setAccuracyMode(true);
    s.setSelectedID(B::ssdRandom);
    s.runSelected();
    waitForRunEnd();
    ASSERT_NE(s.conditions(), nullptr);
    const ResultRecord* record = s.conditions()->result(B::ssdRandom);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->passes, (std::vector<PassRecord>{{OutcomeStatus::ok, 300, "0", "IOPS", 25.0, {}},
                                                       {OutcomeStatus::ok, 310, "1", "IOPS", 50.0, {}},
                                                       {OutcomeStatus::ok, 290, "2", "IOPS", 75.0, {}}}));
    // The benchmark's conditions hold a single value for the three passes, here the 75 % of the
    // last one.
    EXPECT_EQ(record->conditions.testFileCachedPercent, std::optional<double>(75.0));
    EXPECT_EQ(s.conditions()->run().machine.hypervisor, std::optional<std::string>("QEMU"));
    EXPECT_EQ(s.conditions()->run().storage.filesystemType, std::optional<std::string>("ext4"));
    EXPECT_TRUE(s.conditions()->run().end);
    // The outcome and its texts are those of a store without a recorder.
    EXPECT_EQ(s.rows().at(B::ssdRandom).outcome->score, 300);
    EXPECT_EQ(messages(s).back(), "Ready");
}

TEST_F(StoreConditionsTest, AStoppedBenchmarkLeavesNoRecordAndNoSamplerThread) {
    Gate gate;
    workloads.set(B::cpuInteger, gate.workload(okOutcome(100)));
    auto& s = makeRecordingStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    // The stop must meet a workload that is already running; without this wait it could arrive
    // before the benchmark had begun.
    ASSERT_TRUE(loop.runUntil([&] { return gate.entered() >= 1; }));
    s.stop();
    waitForRunEnd();
    EXPECT_EQ(s.conditions()->result(B::cpuInteger), nullptr);
    // A stopped run gets no end conditions, unlike one that ran through.
    EXPECT_FALSE(s.conditions()->run().end);
}

TEST_F(StoreConditionsTest, WithoutARecorderNothingIsObserved) {
    // Starts as true so that the check below also fails if the workload did not run at all.
    bool sawSlot = true;
    workloads.set(B::cpuInteger, [&sawSlot](std::stop_token) {
        sawSlot = currentPassObservations() != nullptr;
        return okOutcome(100);
    });
    auto& s = makeStore();
    s.setSelectedID(B::cpuInteger);
    s.runSelected();
    waitForRunEnd();
    EXPECT_FALSE(sawSlot);
    EXPECT_EQ(s.conditions(), nullptr);
}

// CPU Multi-Core on the timeline's virtual clock: 1000 items/s until other processes start
// taking 40 % of the machine at 7 s, 600 items/s from then on. The sampler's wake-ups move the
// counters board and /proc/stat of the fixture tree to where they stand at that moment.
class StoreTimelineTest : public StoreConditionsTest {
protected:
    static constexpr double kEnd = 12.0;
    static constexpr double kFall = 7.0;

    // Both pieces give 7000 items at 7 s, so the count has no jump there and only the rate
    // changes. At 12 s it is 7000 + 600 * 5 = 10000.
    static double itemsAt(double t) { return t < kFall ? 1000 * t : 1000 * kFall + 600 * (t - kFall); }

    // Writes both files for the same moment, so that this process's share can be taken off the
    // machine's. At 12 s the machine has passed 9600 ticks: 4800 its own, 1600 of others and 3200
    // idle. The base of a million in both columns cancels out in the differences.
    void writeTicksAt(double t) const {
        const double total = 800 * t;  // 8 processors at 100 ticks/s
        const double own = 0.5 * total;
        const double others = t < kFall ? 0 : 0.4 * 800 * (t - kFall);
        const auto ticks = [](double value) { return std::to_string(static_cast<long long>(value)); };
        tree.write("proc/stat", "cpu  " + ticks(1e6 + own + others) + " 0 0 " +
                                    ticks(1e6 + total - own - others) + " 0 0 0 0 0 0\n");
        tree.write("proc/self/stat",
                   "4242 (tallyforge) S 1 4242 4242 0 -1 0 0 0 0 0 " + ticks(own) + " 0 0 0 20 0\n");
    }

    // The sampler parks at 11.75 s, one interval before the end, which leaves the last sample to
    // the end of the span.
    FakeTimelineTime time{kEnd - 0.25};
};

TEST_F(StoreTimelineTest, ARunThatOtherProcessesSlowKeepsItsTimelineAndSaysWhy) {
    // The hook below dereferences this on the sampler's wake-ups, so the workload has to set it
    // before spanBeginning starts the sampler.
    MemberCounters* slot = nullptr;
    // Runs at a wake-up, before the sample is taken, and brings the counters to that moment.
    // Returning 0 means the wake-up is not late.
    time.lateBy = [&](double wake) {
        slot->items.store(static_cast<std::int64_t>(itemsAt(wake)));
        writeTicksAt(wake);
        return 0.0;
    };
    workloads.set(B::cpuFloating, [&](std::stop_token) {
        CountersBoard* board = currentCountersBoard();
        if (board == nullptr) return BenchmarkOutcome::failed("no board");
        board->openFor(1);
        slot = board->member(0);
        // The baseline has to be in place before the sampler starts, or the first interval would
        // be measured against the fixture's own numbers.
        writeTicksAt(0);
        board->spanBeginning();  // the sampler starts here and runs on to its park
        board->spanBegan(0);
        // Until the sampler has parked, its hook writes the same counter and files as this thread.
        // Moving the clock or the counters earlier could put the end values into a sample in the
        // middle of the run.
        time.waitForPark();
        time.set(kEnd);
        slot->items.store(static_cast<std::int64_t>(itemsAt(kEnd)));
        writeTicksAt(kEnd);
        board->spanEnded(kEnd);
        return okOutcome(100, "123.4", "units/s");
    });
    auto& s = makeStore();
    auto recorder = std::make_unique<RunConditionsRecorder>(tree.probe(), "/var/tmp", kFast);
    // Set before the recorder is moved into the store. The lambda uses the fixture's clock, which
    // must outlive the run.
    recorder->setTimelineTiming([this] { return time.timing(); });
    s.setConditionsRecorder(std::move(recorder));
    s.setSelectedID(B::cpuFloating);
    s.runSelected();
    waitForRunEnd();

    const ResultRecord* record = s.conditions()->result(B::cpuFloating);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->timeline);
    const Timeline& timeline = *record->timeline;
    EXPECT_EQ(timeline.unit, "units/s");
    ASSERT_EQ(timeline.samples.size(), 49U);  // 0, 0.25, ... 12
    EXPECT_EQ(timeline.samples.front().seconds, 0);
    EXPECT_EQ(timeline.samples.back().seconds, kEnd);
    // A rate needs an earlier sample to measure from, so the first has none and the loop below
    // skips it.
    EXPECT_FALSE(timeline.samples.front().rate);
    for (const auto& sample : timeline.samples) {
        if (sample.seconds == 0) continue;
        ASSERT_TRUE(sample.rate && sample.busyPercent) << sample.seconds;
        // In items per second times the 26 rounds of a batch, the figure's own units/s.
        EXPECT_NEAR(*sample.rate, (sample.seconds <= kFall ? 1000 : 600) * 26.0, 1) << sample.seconds;
        // The sample at exactly 7 s covers the interval from 6.75 s, before the fall, and so
        // belongs to the faster part. Only the 40 % of others counts as busy: with this process's
        // own half it would read 90.
        EXPECT_NEAR(*sample.busyPercent, sample.seconds <= kFall ? 0 : 40, 0.5) << sample.seconds;
        EXPECT_FALSE(sample.watts);
    }

    const auto pace = heldPace(title(B::cpuFloating), timeline);
    ASSERT_TRUE(pace && pace->fallSeconds && pace->note);
    EXPECT_NEAR(*pace->fallSeconds, kFall, 0.5);
    // The note must also reach the reader among the benchmark's other notes, word for word as
    // heldPace gives it.
    const auto notes = conditionNotes(B::cpuFloating, *record, s.conditions()->run());
    EXPECT_NE(std::find(notes.begin(), notes.end(), *pace->note), notes.end());
    EXPECT_NE(pace->note->find("while other processes took 40 % of the processors"), std::string::npos)
        << *pace->note;

    // The run JSON carries it beside the result and reads back as it was kept.
    nlohmann::ordered_json report = {{"results", {{{"id", "cpuFloating"}, {"outcome", nullptr}}}}};
    // The entry in the results is found by its id and the timeline is added to it, so the report
    // needs that entry beforehand.
    addConditions(report, *s.conditions(), {B::cpuFloating});
    ASSERT_TRUE(report["results"][0]["timeline"].is_object());
    const auto read = runTimelines(report.dump());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1U);
    ASSERT_TRUE(read->front().timeline);
    EXPECT_EQ(read->front().timeline->samples.size(), timeline.samples.size());
    // The last interval lies after the fall: 600 items/s times 26 is 15600 units/s.
    EXPECT_NEAR(*read->front().timeline->samples.back().rate, 600 * 26.0, 1);
}

// No workload is set here, so the fixture's own runs. The record is kept all the same, only
// without a timeline.
TEST_F(StoreConditionsTest, APassWithoutATimedLoopHasNoTimeline) {
    auto& s = makeRecordingStore();
    s.setSelectedID(B::ssdRandom);
    s.runSelected();
    waitForRunEnd();
    const ResultRecord* record = s.conditions()->result(B::ssdRandom);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->timeline);
    nlohmann::ordered_json report = {{"results", {{{"id", "ssdRandom"}, {"outcome", nullptr}}}}};
    addConditions(report, *s.conditions(), {B::ssdRandom});
    // On a mutable JSON object operator[] gives null for a missing key, so both a null timeline
    // and an absent one satisfy this.
    EXPECT_TRUE(report["results"][0]["timeline"].is_null());
}

TEST(RunTimelines, ARunWithoutTimelinesReadsAsResultsWithoutOne) {
    // The first result has no timeline and the second a malformed one. Both are read as results
    // without a timeline, and neither makes the whole read fail; results that are not a list do,
    // as the last line shows.
    const auto read = runTimelines(R"({"results":[{"id":"cpuInteger","outcome":null},)"
                                   R"({"id":"ssdRandom","outcome":null,"timeline":{"t":"broken"}}]})");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 2U);
    EXPECT_FALSE((*read)[0].timeline);
    EXPECT_FALSE((*read)[1].timeline);
    EXPECT_FALSE(runTimelines("{\"results\": 3}"));
}

}  // namespace
}  // namespace tallyforge::testing
