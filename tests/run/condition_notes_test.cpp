// Conditions -> notes, as one table: each row is the conditions of one result and the exact
// notes a user reads under it.
#include <gtest/gtest.h>

#include "run/condition_notes.h"

namespace tallyforge {
namespace {

using Notes = std::vector<std::string>;
using B = BenchmarkID;

// One row of the table. `passes` defaults to a single ok pass, so a row that leaves out its last
// initializer counts as a benchmark that measured something; an explicit `{}` there means that no
// pass was recorded at all.
struct NotesCase {
    const char* name;
    BenchmarkID id;
    ResultConditions result;
    RunConditions run;
    Notes notes;
    std::vector<OutcomeStatus> passes = {OutcomeStatus::ok};
};

// Builds one sample with two CPU policies. The second is fixed at performance, so each row that
// uses this also checks that an accepted governor is left out of the note. Without an argument
// `boost` stays unknown, which must not be read as off.
ConditionsSample governor(const char* name, std::optional<bool> boost = std::nullopt) {
    return {CPUSettings{{{"policy0", name, std::nullopt}, {"policy1", "performance", std::nullopt}}, boost},
            {}};
}

// Sets only the two load figures and leaves every other condition unknown, so a row built on it
// can expect at most the busy note.
ResultConditions contention(double others, double steal) {
    ResultConditions r;
    r.otherLoadPercent = others;
    r.stealPercent = steal;
    return r;
}

ResultConditions cached(double percent) {
    ResultConditions r;
    r.testFileCachedPercent = percent;
    return r;
}

RunConditions scratchOn(const char* type) {
    RunConditions run;
    run.storage.filesystemType = type;
    return run;
}

// Shared by the rows that use `contention(48.2, 0.0)`. The figures are part of the text, so
// another load in such a row needs its own string.
const char* kBusy =
    "the machine was busy (other processes 48.2%, steal 0.0% of its CPU time): results are lower and noisier";
const char* kCached =
    "read from memory, not from the drive: 100.0% of the test file was in the page cache after its writes";

std::vector<NotesCase> cases() {
    std::vector<NotesCase> c;
    // With all conditions at their defaults there is nothing to report: an unknown value is not a
    // bad one.
    c.push_back({"nothingKnown", B::cpuInteger, {}, {}, {}});
    c.push_back({"quietMachine", B::cpuInteger, contention(0.4, 0.0), {}, {}});
    c.push_back({"busyWithOtherProcesses", B::cpuInteger, contention(48.2, 0.0), {}, {kBusy}});
    // Steal alone is enough for the note: 1.0% of other processes would pass unnoticed, but 12.5%
    // steal does not. Both figures are printed, whichever of them caused the note.
    c.push_back(
        {"stealInAVirtualMachine",
         B::memoryStream,
         contention(1.0, 12.5),
         {},
         {"the machine was busy (other processes 1.0%, steal 12.5% of its CPU time): results are lower and "
          "noisier"}});
    // The limit is exclusive and applies to each figure by itself. Both stand at exactly 5.0 here,
    // and their sum of 10 raises no note either.
    c.push_back({"fivePercentIsNotAbove", B::cpuInteger, contention(5.0, 5.0), {}, {}});
    {
        ResultConditions laptop;
        laptop.start = governor("powersave");
        laptop.start.power = {false, true};
        // Copied after the power state is set, so both samples agree. The governor must still be
        // named once, not once for each sample.
        laptop.end = laptop.start;
        c.push_back({"laptopOnBatteryWithPowersave",
                     B::cpuFloating,
                     laptop,
                     {},
                     {"CPU governor powersave (not performance or schedutil): results may be lower; set the "
                      "performance governor",
                      "on battery: the machine may hold back its speed; plug it in"}});
    }
    {
        // The governor changed during the benchmark: both are named, once each.
        ResultConditions changed;
        // Both samples also hold the performance policy from `governor`, yet the expected text
        // names only ondemand and powersave.
        changed.start = governor("ondemand");
        changed.end = governor("powersave");
        c.push_back(
            {"governorChangedDuringTheBenchmark",
             B::cpuFloating,
             changed,
             {},
             {"CPU governor ondemand, powersave (not performance or schedutil): results may be lower; set "
              "the performance governor"}});
    }
    {
        ResultConditions fast;
        fast.start = governor("schedutil", true);
        fast.end = fast.start;
        // Set after `end` was copied, so only the start sample knows the power source. Mains at
        // the start with nothing known at the end gives no battery note, and schedutil is accepted
        // just as performance is.
        fast.start.power = {true, false};
        c.push_back({"schedutilOnMains", B::cpuFloating, fast, {}, {}});
        ResultConditions noBoost = fast;
        // Only the end sample says that boost was off; the start still says on. One such sample is
        // enough for the note.
        noBoost.end.cpu.boost = false;
        c.push_back({"boostOff",
                     B::cpuFloating,
                     noBoost,
                     {},
                     {"CPU boost was off: results are lower than the CPU can reach"}});
    }
    {
        ResultConditions throttled;
        // Three core events and no package events must print as "3 events".
        throttled.coreThrottleEvents = 3;
        throttled.packageThrottleEvents = 0;
        c.push_back({"throttled",
                     B::cineTile,
                     throttled,
                     {},
                     {"the CPU was throttled (3 events) during the benchmark: results are lower; check its "
                      "cooling"}});
        // Both counters are now known and zero, unlike in the rows where they were never read.
        // Neither case gives a note.
        throttled.coreThrottleEvents = 0;
        c.push_back({"countersThatDidNotMove", B::cineTile, throttled, {}, {}});
    }
    c.push_back({"sequentialReadFromCache", B::ssdSequential, cached(100), {}, {kCached}});
    c.push_back({"randomReadFromCache", B::ssdRandom, cached(100), {}, {kCached}});
    c.push_back({"realSpeedBypassedTheCache", B::ssdRealSpeed, cached(0), {}, {}});
    // Half of the file in the cache already counts as reading from memory, and the note prints the
    // measured share with one decimal.
    c.push_back(
        {"halfCachedIsFromMemory",
         B::ssdSequential,
         cached(50),
         {},
         {"read from memory, not from the drive: 50.0% of the test file was in the page cache after its "
          "writes"}});
    // The same fully cached file as in the storage rows, but under a CPU benchmark, where the page
    // cache has no bearing on the result.
    c.push_back({"cacheIsOnlyAStorageMatter", B::cpuInteger, cached(100), {}, {}});
    // Two notes for one result, compared in order: the RAM filesystem comes first, then the cache
    // note. `ssdRealSpeed` does get the cache note when the file is cached; the earlier row was
    // quiet because its share was 0.
    c.push_back(
        {"ramFilesystem",
         B::ssdRealSpeed,
         cached(100),
         scratchOn("tmpfs"),
         {"the scratch directory is on a RAM filesystem (tmpfs): this measured memory, not a drive; set "
          "TMPDIR to a directory on the drive",
          kCached}});
    c.push_back({"ramFilesystemIsOnlyAStorageMatter", B::cpuInteger, {}, scratchOn("ramfs"), {}});
    c.push_back({"ext4", B::ssdRandom, cached(0), scratchOn("ext4"), {}});
    {
        // A benchmark that measured nothing gets no notes, whatever its counters say.
        ResultConditions everything = contention(48.2, 0.0);
        // Each of these conditions gives a note in an earlier row: load, governor, boost, battery,
        // throttling and cache. The empty lists expected below can therefore come only from the
        // status of the passes.
        everything.start = governor("powersave", false);
        everything.start.power = {false, true};
        everything.coreThrottleEvents = 3;
        everything.testFileCachedPercent = 100;
        c.push_back(
            {"skipped", B::ssdSequential, everything, scratchOn("tmpfs"), {}, {OutcomeStatus::skipped}});
        c.push_back({"failed", B::cpuInteger, everything, {}, {}, {OutcomeStatus::failed}});
        // The last `{}` replaces the default ok pass with an empty list. No pass at all is treated
        // like a failed one.
        c.push_back({"noPassRecorded", B::cpuInteger, everything, {}, {}, {}});
        // One ok pass among failed ones is enough for the result to count as measured. The row
        // uses plain contention instead of `everything`, so that exactly one note is expected.
        c.push_back({"accuracyModeWithOneGoodPass",
                     B::cpuInteger,
                     contention(48.2, 0.0),
                     {},
                     {kBusy},
                     {OutcomeStatus::failed, OutcomeStatus::ok, OutcomeStatus::failed}});
    }
    {
        RunConditions swapping;
        // 1 << 30 bytes is 1 GiB, which the note prints as "1.0 GiB".
        swapping.machine.swapUsedBytes = 1LL << 30;
        c.push_back({"swapInUseForMemory",
                     B::memoryStream,
                     {},
                     swapping,
                     {"swap was in use at the start (1.0 GiB): memory results may be lower"}});
        c.push_back({"swapIsOnlyAMemoryMatter", B::cpuInteger, {}, swapping, {}});
        // 256 << 20 bytes is 256 MiB. That much swap is tolerated even for a memory benchmark, so
        // the limit lies somewhere from 256 MiB up to the 1 GiB of the row above.
        swapping.machine.swapUsedBytes = 256LL << 20;
        c.push_back({"littleSwap", B::memoryStream, {}, swapping, {}});
    }
    {
        ResultConditions overlapped;
        overlapped.otherRuns = {"the runner, process 4242"};
        c.push_back({"anotherTallyforgeRun",
                     B::cpuInteger,
                     overlapped,
                     {},
                     {"another Tallyforge run went on at the same time (the runner, process 4242): results "
                      "are lower and noisier; run one at a time"}});
        // A second entry switches the wording from "another Tallyforge run" to "other Tallyforge
        // runs" and is joined to the first with a semicolon, since the entries contain commas
        // themselves.
        overlapped.otherRuns.push_back("the app, process 77");
        c.push_back({"twoOtherRuns",
                     B::ssdRandom,
                     overlapped,
                     {},
                     {"other Tallyforge runs went on at the same time (the runner, process 4242; the app, "
                      "process 77): results are lower and noisier; run one at a time"}});
        c.push_back({"anOverlapOfABenchmarkThatMeasuredNothing",
                     B::cpuInteger,
                     overlapped,
                     {},
                     {},
                     {OutcomeStatus::failed}});
    }
    return c;
}

class ConditionNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ConditionNotesTest, GivesTheNotesOfItsConditions) {
    const auto& c = GetParam();
    // Only the conditions are filled in. The passes follow from the row's statuses, and the
    // timeline stays empty, so no note about a slowdown can mix with those of the table.
    ResultRecord record{c.result, {}, {}, {}, {}};
    for (OutcomeStatus status : c.passes) {
        PassRecord pass;
        pass.status = status;
        record.passes.push_back(pass);
    }
    // Compares whole lists, so a missing note, an extra one, another order or a changed word each
    // fails the row.
    EXPECT_EQ(conditionNotes(c.id, record, c.run), c.notes);
}

// The row's name becomes part of the test's name. GoogleTest needs these to be unique and made of
// letters, digits or underscores, so a new row must not use spaces or repeat a name.
INSTANTIATE_TEST_SUITE_P(Table, ConditionNotesTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge

namespace tallyforge {
namespace {

// The runner's note lines name the benchmark once, whether or not the note does.
TEST(NoteLineTest, NamesTheBenchmarkOnce) {
    EXPECT_EQ(noteLine(BenchmarkID::cpuFloating, "the machine was busy"),
              "CPU Multi-Core: the machine was busy");
    EXPECT_EQ(
        noteLine(BenchmarkID::cpuFloating, "CPU Multi-Core slowed 14 % from its first to its last third"),
        "CPU Multi-Core slowed 14 % from its first to its last third");
    // Only the benchmark's own name counts. `cpuInteger` is "CPU Single-Core", so a note that
    // opens with the name of another benchmark still gets the prefix.
    EXPECT_EQ(noteLine(BenchmarkID::cpuInteger, "CPU Multi-Core slowed 14 %"),
              "CPU Single-Core: CPU Multi-Core slowed 14 %");
}

}  // namespace
}  // namespace tallyforge

namespace tallyforge {
namespace {

// A timeline whose rate falls by a third gets the held-pace note, except where the timed span
// writes first and reads after: the sequential storage tests.
TEST(HeldPaceNoteTest, OnlyBenchmarksOfOneKindOfWorkThroughoutAreJudged) {
    Timeline falling{"MB/s", {}};
    // Thirteen samples, one per second. The first has no rate because no interval ends there;
    // seconds 1 to 6 run at 900 and 7 to 12 at 300, so the last third keeps 300 / 900, about 0.33,
    // of the first third's pace.
    for (int i = 0; i <= 12; ++i) {
        TimelineSample sample;
        sample.seconds = i;
        if (i > 0) sample.rate = i <= 6 ? 900 : 300;
        falling.samples.push_back(sample);
    }
    ResultRecord record;
    record.passes.push_back(PassRecord{});
    // Without an ok pass the record would give no notes at all, and the two benchmarks expected to
    // be judged would fail.
    record.passes.back().status = OutcomeStatus::ok;
    record.timeline = falling;
    for (const auto& [id, judged] :
         {std::pair{BenchmarkID::cpuCrypto, true}, std::pair{BenchmarkID::ssdRandom, true},
          std::pair{BenchmarkID::ssdSequential, false}, std::pair{BenchmarkID::ssdRealSpeed, false}}) {
        const std::vector<std::string> notes = conditionNotes(id, record, {});
        // The conditions are all unknown, so the slowdown is the only note that can appear and the
        // count alone tells whether the timeline was judged.
        EXPECT_EQ(notes.size(), judged ? 1U : 0U) << rawValue(id);
        // EXPECT_EQ does not stop the test, so the list may still be empty here; the check keeps
        // `notes[0]` valid.
        if (judged && !notes.empty()) {
            EXPECT_NE(notes[0].find(" slowed "), std::string::npos) << notes[0];
        }
    }
}

}  // namespace
}  // namespace tallyforge
