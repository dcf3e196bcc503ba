// Where the timeline window's runs come from: the store's records (catalog order, a result without
// a timeline left out) and a kept run's JSON (its timelines and percentiles read back; an older
// run without them, or a timeline that does not read, leaves the result out; text that is no run
// is an error).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/screenshots/sample_timelines.h"
#include "app/timeline_entries.h"
#include "history/history_test_support.h"
#include "run/timeline_samples.h"

namespace tallyforge::app {
namespace {

using testing::At;

std::vector<BenchmarkID> idsOf(const std::vector<TimelineEntry>& entries) {
    std::vector<BenchmarkID> ids;
    ids.reserve(entries.size());
    for (const TimelineEntry& entry : entries) ids.push_back(entry.id);
    return ids;
}

TEST(TimelineEntriesTest, TheStoresRecordsInCatalogOrderWithoutThoseThatKeptNoTimeline) {
    std::map<BenchmarkID, ResultRecord> records;
    records[BenchmarkID::ssdRandom].timeline = Timeline{"IOPS", {At(0), At(0.25).rate(100)}};
    records[BenchmarkID::ssdRandom].percentiles = {{"read", 10, 0.1, 0.2, 0.3, 0.4, std::nullopt}};
    records[BenchmarkID::cpuInteger].timeline = Timeline{"units/s", {At(0).cpu(50)}};
    records[BenchmarkID::memoryStream];  // finished, but no timed loop ran
    const auto entries = timelineEntries(records);
    EXPECT_EQ(idsOf(entries), (std::vector{BenchmarkID::cpuInteger, BenchmarkID::ssdRandom}));
    EXPECT_EQ(entries[1].timeline, *records[BenchmarkID::ssdRandom].timeline);
    EXPECT_EQ(entries[1].percentiles, records[BenchmarkID::ssdRandom].percentiles);
}

TEST(TimelineEntriesTest, AKeptRunReadsBackEveryTimelineAndItsPercentiles) {
    const auto written = samples::suiteTimelines();
    const auto read = timelineEntries(samples::suiteRunText());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(std::string(rawValue(written[i].id)));
        EXPECT_EQ((*read)[i].id, written[i].id);
        EXPECT_EQ((*read)[i].timeline.samples.size(), written[i].timeline.samples.size());
        EXPECT_EQ((*read)[i].timeline.unit, written[i].timeline.unit);
        EXPECT_EQ((*read)[i].percentiles.size(), written[i].percentiles.size());
    }
}

TEST(TimelineEntriesTest, OlderRunsAndUnreadableTimelinesLeaveTheResultOut) {
    // A run kept before timelines were recorded.
    const auto older = timelineEntries(tallyforge::testing::sampleRunText({}));
    ASSERT_TRUE(older) << older.error();
    EXPECT_TRUE(older->empty());

    auto run = nlohmann::json::parse(samples::suiteRunText());
    run["results"][0]["timeline"]["clockMean"] = {1, 2};  // not one value per time
    run["results"][5]["percentiles"] = "garbled";         // the timeline stays, without them
    const auto read = timelineEntries(run.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size(), 12U);
    EXPECT_NE(read->front().id, BenchmarkID::cpuInteger);
    const auto visual = std::find_if(read->begin(), read->end(),
                                     [](const TimelineEntry& e) { return e.id == allBenchmarkIDs[5]; });
    ASSERT_NE(visual, read->end());
    EXPECT_TRUE(visual->percentiles.empty());
    EXPECT_FALSE(visual->timeline.samples.empty());

    const auto refused = timelineEntries("{not json");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace tallyforge::app
