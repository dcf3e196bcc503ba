/*
 * Checks the benchmark catalog's lookups against values written out by hand: raw texts and titles,
 * category membership, target times and the status text for an elapsed time. The plain tests walk
 * allBenchmarkIDs or compare whole lists, so a change to the catalog has to be matched here. The
 * status text goes through a parameterised suite, where each StatusCase supplies the benchmark,
 * the time and the expected line.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/benchmark_id.h"

namespace tallyforge {
namespace {

TEST(CatalogTest, RawValuesRoundTripAndUnknownTextsHaveNoCase) {
    std::set<std::string> seen;
    for (BenchmarkID id : allBenchmarkIDs) {
        EXPECT_EQ(benchmarkIDFromRawValue(rawValue(id)), id);
        seen.insert(std::string(title(id)));
    }
    EXPECT_EQ(seen.size(), benchmarkCount);  // titles are distinct
    // Lookup does not fold case: a lower-case spelling finds nothing instead of cpuInteger.
    EXPECT_EQ(benchmarkIDFromRawValue("cpuinteger"), std::nullopt);
    EXPECT_EQ(benchmarkIDFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(BenchmarkID::ssdRandom), "ssdRandom");
    EXPECT_EQ(title(BenchmarkID::cpuCrypto), "CPU Workflow");
}

TEST(CatalogTest, CategoriesGroupInCatalogOrder) {
    using B = BenchmarkID;
    // Vector equality compares position by position, so a category with the right members in
    // another order fails too.
    EXPECT_EQ(members(BenchmarkCategory::cpu), (std::vector{B::cpuInteger, B::cpuFloating, B::cpuCrypto}));
    EXPECT_EQ(members(BenchmarkCategory::render), (std::vector{B::cineTile}));
    EXPECT_EQ(members(BenchmarkCategory::gpu),
              (std::vector{B::metalVisual, B::metalCompute, B::openCLCompute}));
    EXPECT_EQ(members(BenchmarkCategory::storage),
              (std::vector{B::ssdSequential, B::ssdRealSpeed, B::ssdRandom}));
    EXPECT_EQ(members(BenchmarkCategory::raw), (std::vector{B::rawCPUDecode, B::rawMetalDecode}));
    EXPECT_EQ(members(BenchmarkCategory::system), (std::vector{B::memoryStream}));
    EXPECT_EQ(rawValue(BenchmarkCategory::storage), "SSD");
    EXPECT_EQ(color(BenchmarkCategory::raw), (CategoryColor{0.80, 0.48, 0.94}));
}

TEST(CatalogTest, TargetsAndThemedWindows) {
    int total = 0;
    int themed = 0;
    for (BenchmarkID id : allBenchmarkIDs) {
        total += targetSecondsPerPass(id);
        themed += opensThemedWindow(id) ? 1 : 0;
    }
    // Thirteen terms, as many as the six category lists above hold together, for 200 seconds in
    // total.
    EXPECT_EQ(total, 15 + 15 + 15 + 12 + 20 + 20 + 15 + 15 + 18 + 18 + 12 + 10 + 15);
    EXPECT_EQ(themed, 5);
    EXPECT_FALSE(opensThemedWindow(BenchmarkID::metalVisual));
    EXPECT_TRUE(opensThemedWindow(BenchmarkID::rawMetalDecode));
}

struct StatusCase {
    BenchmarkID id;
    double elapsed;
    int line;  // -1: the running explanation
};

class LiveStatusLineTest : public ::testing::TestWithParam<StatusCase> {};

const char* const ssdRandomLines[] = {
    "Preparing the temporary file used for 4K random access.",
    "Running repeated random reads and writes across the file.",
    "Calculating read and write IOPS from measured operation time.",
};

TEST_P(LiveStatusLineTest, RotatesEveryTwoSeconds) {
    const auto& c = GetParam();
    const auto line = liveStatusLine(c.id, c.elapsed);
    if (c.line < 0) {
        EXPECT_EQ(line, runningExplanation(c.id));
    } else {
        EXPECT_EQ(line, ssdRandomLines[c.line]) << c.elapsed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveStatusLineTest,
    ::testing::Values(StatusCase{BenchmarkID::ssdRandom, 0, 0}, StatusCase{BenchmarkID::ssdRandom, 1.99, 0},
                      StatusCase{BenchmarkID::ssdRandom, 2.0, 1}, StatusCase{BenchmarkID::ssdRandom, 5.9, 2},
                      StatusCase{BenchmarkID::ssdRandom, 6.0, 0}, StatusCase{BenchmarkID::ssdRandom, 1e12, 2},
                      StatusCase{BenchmarkID::cineTile, 0, -1}, StatusCase{BenchmarkID::cineTile, 7.5, -1},
                      StatusCase{BenchmarkID::metalVisual, 3, -1}));

}  // namespace
}  // namespace tallyforge
