// A benchmark's trend from a history's listing: oldest first, only the runs where it scored, each
// with its spread and what changed in the watched settings since the run before.
#include <gtest/gtest.h>

#include "history/trend_series.h"

namespace tallyforge::history {
namespace {

// Feeds trendPoints a hand-written listing and settings table and compares each returned point
// with a table of wanted ones. listed() makes the listing's rows and setting() the recorded
// settings; the two belong together by run ID alone, so a run may have a row but no settings. A
// call that leaves out the passes gives a run with a score but no pass scores of its own.
ListedRun listed(std::int64_t id, const char* started, std::optional<std::string> status,
                 std::optional<double> score, std::vector<double> passes = {}) {
    ListedRun run;
    run.run.runID = id;
    run.run.startedAt = started;
    run.benchmark = BenchmarkPoint{std::move(status), score, std::move(passes)};
    return run;
}

RunSetting setting(std::int64_t id, std::optional<std::string> governor, std::optional<std::string> kernel,
                   std::optional<bool> ac, std::optional<std::string> gpu) {
    // Filled by position, so the order here must match the fields of RunSetting. The fifth value
    // is the opposite of ac, and stays empty when ac is, so an unknown power source is unknown in
    // both.
    return {id,
            std::move(governor),
            std::move(kernel),
            ac,
            ac ? std::optional<bool>(!*ac) : std::nullopt,
            std::move(gpu)};
}

TEST(TrendPointsTest, OldestFirstOnlyScoredRunsEachMarkedWithWhatChanged) {
    // As the history lists them: newest first.
    const std::vector<ListedRun> runs = {
        listed(6, "2026-12-19T12:00:00.000Z", "ok", 330, {320, 330, 345}),
        listed(5, "2026-12-19T11:00:00.000Z", "ok", 300),
        listed(4, "2026-12-19T10:00:00.000Z", "failed", std::nullopt),
        listed(3, "2026-12-19T09:00:00.000Z", "ok", 310),
        listed(2, "2026-12-19T08:00:00.000Z", "ok", 305),
        listed(1, "2026-12-19T07:00:00.000Z", "ok", 300),
    };
    const std::vector<RunSetting> settings = {
        setting(6, "performance", "6.6.0", true, "AMD Radeon (radv)"),
        setting(5, "performance", "6.6.0", true, "AMD Radeon (amdgpu-pro)"),
        setting(4, "powersave", "6.1.0", false, "AMD Radeon (radv)"),  // failed: not a point
        setting(3, "performance", "6.6.0", true, "AMD Radeon (radv)"),
        setting(2, "powersave", "6.1.0", false, "AMD Radeon (radv)"),
        // run 1 recorded no settings
    };
    const auto points = trendPoints(runs, settings);
    struct Want {
        std::int64_t id;
        double low, high;
        int passes;
        std::vector<std::string> changes;
    };
    // Run 1 has no point before it, so it has no changes; run 2 follows a run without settings, so
    // each old value reads "unknown". Run 5 is compared with run 3, the point before it: against
    // the failed run 4 it would also list governor, kernel and power source. Without passes the
    // spread is the score itself and counts as one pass; run 6 takes 320 and 345 from its three.
    const std::vector<Want> want = {
        {1, 300, 300, 1, {}},
        {2,
         305,
         305,
         1,
         {"governor: unknown -> powersave", "kernel: unknown -> 6.1.0", "power source: unknown -> battery",
          "GPU: unknown -> AMD Radeon (radv)"}},
        {3,
         310,
         310,
         1,
         {"governor: powersave -> performance", "kernel: 6.1.0 -> 6.6.0", "power source: battery -> mains"}},
        {5, 300, 300, 1, {"GPU: AMD Radeon (radv) -> AMD Radeon (amdgpu-pro)"}},
        {6, 320, 345, 3, {"GPU: AMD Radeon (amdgpu-pro) -> AMD Radeon (radv)"}},
    };
    // Must stop the test on a mismatch, because the loop indexes points by the size of want.
    ASSERT_EQ(points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(points[i].runID, want[i].id);
        EXPECT_DOUBLE_EQ(points[i].low, want[i].low);
        EXPECT_DOUBLE_EQ(points[i].high, want[i].high);
        EXPECT_EQ(points[i].passes, want[i].passes);
        EXPECT_EQ(points[i].changes, want[i].changes);
        if (i > 0) {
            // Times are in seconds. Run 5 started at 11:00 and the point before it, run 3, at
            // 09:00, so the skipped run still leaves its 7200 s on the axis.
            EXPECT_DOUBLE_EQ(points[i].time - points[i - 1].time, want[i].id == 5 ? 7200 : 3600);
        }
    }
}

}  // namespace
}  // namespace tallyforge::history
