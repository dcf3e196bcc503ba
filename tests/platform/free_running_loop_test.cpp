#include "platform/free_running_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/counters_board.h"
#include "platform/worker_team.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

TEST(WorkerTeamTest, EveryRunGivesEachSlotToExactlyOneThreadOnce) {
    for (const int size : {1, 2, 5}) {
        WorkerTeam team(size);
        ASSERT_EQ(team.size(), size);
        // Many runs back to back: a member that missed a hand-over would leave a slot unrun.
        for (int run = 0; run < 200; ++run) {
            std::vector<int> ran(static_cast<std::size_t>(size), 0);
            std::vector<std::thread::id> by(static_cast<std::size_t>(size));
            team.run([&](int slot) {
                ++ran[static_cast<std::size_t>(slot)];
                by[static_cast<std::size_t>(slot)] = std::this_thread::get_id();
            });
            ASSERT_EQ(ran, std::vector<int>(static_cast<std::size_t>(size), 1))
                << size << " members, run " << run;
            EXPECT_EQ(by[0], std::this_thread::get_id());  // the caller is slot 0
            EXPECT_EQ(std::set<std::thread::id>(by.begin(), by.end()).size(), static_cast<std::size_t>(size));
        }
    }
}

TEST(WorkerTeamTest, RunReturnsOnlyWhenTheSlowestMemberIsDone) {
    WorkerTeam team(3);
    std::atomic<int> finished{0};
    team.run([&](int slot) {
        if (slot == 2) std::this_thread::sleep_for(30ms);
        finished.fetch_add(1);
    });
    EXPECT_EQ(finished.load(), 3);
}

// A clock that only the units move: unit n ends `seconds[n]` after it starts (the last entry
// repeats), and a stop can be requested while a given unit runs.
struct FakeRun {
    std::vector<double> seconds;
    double now = 100.0;
    int stopDuring = -1;  // unit number; -2 = before the start
    std::stop_source source;
    std::span<LatencyHistogram> itemTimes;

    FreeRunningResult run(double target, UnitGrouping grouping, std::uint64_t (*word)(std::int64_t)) {
        // One member: the order of units, and so the whole run, is fixed.
        WorkerTeam team(1);
        TimedSpan span;
        span.targetSeconds = target;
        span.clock = [this] { return now; };
        span.itemTimes = itemTimes;
        if (stopDuring == -2) source.request_stop();
        return runFreeRunningLoop(
            team, source.get_token(), span, grouping,
            [&](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                now += seconds[std::min<std::size_t>(static_cast<std::size_t>(n), seconds.size() - 1)];
                if (n == stopDuring) source.request_stop();
                if (n > 1000) return unexpected(Failure("the loop never ended"));
                return word(n);
            });
    }
};

std::uint64_t bitOf(std::int64_t n) {
    return std::uint64_t{1} << n;
}

struct CountingCase {
    const char* name;
    std::vector<double> seconds;
    double target;
    std::int64_t unitsPerItem;
    int stopDuring;
    std::int64_t items;
    double elapsed;
    std::uint64_t checksum;  // bit n set: unit n went into a counted item
    std::int64_t unitsPerClaim = 1;
    friend void PrintTo(const CountingCase& c, std::ostream* out) { *out << c.name; }
};

class CountingRuleTest : public ::testing::TestWithParam<CountingCase> {};

TEST_P(CountingRuleTest, CountsOnlyWhatEndsInsideTheSpan) {
    const CountingCase& c = GetParam();
    FakeRun fake;
    fake.seconds = c.seconds;
    fake.stopDuring = c.stopDuring;
    CountersBoard board(1);
    const CountersBoardScope scope(&board);
    const FreeRunningResult result =
        fake.run(c.target, {c.unitsPerItem, UnitFold::exclusiveOr, c.unitsPerClaim}, bitOf);
    ASSERT_FALSE(result.failure) << result.failure->text();
    EXPECT_EQ(result.items, c.items);
    EXPECT_DOUBLE_EQ(result.elapsed, c.elapsed);
    EXPECT_EQ(result.checksum, c.checksum);
    // The board shows what the result counts, and the span the elapsed time is measured over.
    const CountersTotals shown = board.totals();
    EXPECT_EQ(shown.items, c.items);
    EXPECT_FALSE(shown.incomplete);
    EXPECT_DOUBLE_EQ(shown.spanStart, 100.0);
    EXPECT_DOUBLE_EQ(shown.spanEnd, 100.0 + c.elapsed);
}

// Each counted item's time runs from the end of the unit before its first (the span's start for
// the first) to the end of its last; items left uncounted are not timed.
struct ItemTimeCase {
    const char* name;
    std::vector<double> seconds;
    double target;
    std::int64_t unitsPerItem;
    int stopDuring;
    std::vector<double> itemSeconds;  // of the counted items, shortest first
    std::int64_t unitsPerClaim = 1;
    friend void PrintTo(const ItemTimeCase& c, std::ostream* out) { *out << c.name; }
};

class ItemTimeTest : public ::testing::TestWithParam<ItemTimeCase> {};

TEST_P(ItemTimeTest, EveryCountedItemIsTimedFromItsFirstUnitToItsLast) {
    const ItemTimeCase& c = GetParam();
    FakeRun fake;
    fake.seconds = c.seconds;
    fake.stopDuring = c.stopDuring;
    std::vector<LatencyHistogram> times(1);
    fake.itemTimes = times;
    const FreeRunningResult result =
        fake.run(c.target, {c.unitsPerItem, UnitFold::exclusiveOr, c.unitsPerClaim}, bitOf);
    ASSERT_FALSE(result.failure) << result.failure->text();
    ASSERT_EQ(times[0].count(), c.itemSeconds.size());
    EXPECT_EQ(static_cast<std::int64_t>(times[0].count()), result.items);
    EXPECT_EQ(times[0].smallest(), static_cast<std::uint64_t>(c.itemSeconds.front() * 1e9));
    EXPECT_EQ(times[0].largest(), static_cast<std::uint64_t>(c.itemSeconds.back() * 1e9));
    // Every value within the histogram's stated error of its own.
    for (std::size_t i = 0; i < c.itemSeconds.size(); ++i) {
        const double share = static_cast<double>(i + 1) / static_cast<double>(c.itemSeconds.size());
        EXPECT_NEAR(*times[0].percentile(share), c.itemSeconds[i] * 1e9,
                    c.itemSeconds[i] * 1e9 * LatencyHistogram::kRelativeError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemTimeTest,
    ::testing::Values(ItemTimeCase{"SingleUnitsAreTheirOwnTime", {1, 2, 3}, 100, 1, 2, {1, 2, 3}},
                      ItemTimeCase{"AnItemSpansAllItsUnits", {1, 2, 3, 4, 5, 6}, 100, 2, 5, {3, 7, 11}},
                      ItemTimeCase{"ALateItemIsNotTimed", {2, 2, 2, 9}, 6, 2, -1, {4}},
                      ItemTimeCase{"ADroppedItemIsNotTimed", {1}, 100, 3, 4, {3}},
                      ItemTimeCase{"ClaimsChangeNothing", {1, 2, 3, 4, 5, 6}, 100, 3, 5, {6, 15}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// With several members an item's units are spread over them: the member that completes an item
// times it, in its own histogram, and every counted item is timed once.
TEST(FreeRunningLoopTest, ItemsSharedByMembersAreTimedOnceByTheOneThatCompletesThem) {
    WorkerTeam team(3);
    std::vector<LatencyHistogram> times(3);
    TimedSpan span;
    span.targetSeconds = 0.1;
    span.itemTimes = times;
    const FreeRunningResult result =
        runFreeRunningLoop(team, {}, span, {8, UnitFold::exclusiveOr}, [](std::int64_t, int) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return Expected<std::uint64_t, Failure>(1);
        });
    ASSERT_FALSE(result.failure);
    const LatencyHistogram merged = [&] {
        LatencyHistogram all;
        for (const LatencyHistogram& one : times) all.merge(one);
        return all;
    }();
    EXPECT_EQ(static_cast<std::int64_t>(merged.count()), result.items);
    // Eight units of at least 200 us on three members: no item in less than three of them.
    EXPECT_GE(*merged.smallest(), 600'000U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountingRuleTest,
    ::testing::Values(
        CountingCase{"UnitEndingAfterTheDeadlineIsNotCounted", {3}, 10, 1, -1, 3, 9, 0b111},
        CountingCase{"UnitEndingOnTheDeadlineIsLate", {5}, 10, 1, -1, 1, 5, 0b1},
        CountingCase{"FirstUnitCountsEvenWhenLate", {11}, 10, 1, -1, 1, 11, 0b1},
        CountingCase{"NothingRunsAfterALateFirstUnit", {25, 1}, 10, 1, -1, 1, 25, 0b1},
        CountingCase{"StopEndsItAfterTheCurrentUnit", {1}, 100, 1, 2, 3, 3, 0b111},
        CountingCase{"StopBeforeTheStartStillRunsOneUnit", {1}, 100, 1, -2, 1, 1, 0b1},
        CountingCase{"LateUnitAfterAnOnTimeOneIsDropped", {0.5, 20}, 10, 1, -1, 1, 0.5, 0b1},
        CountingCase{"ItemCountsWhenItsLastUnitEndsInTime", {3}, 10, 2, -1, 1, 6, 0b11},
        CountingCase{"ItemIncompleteAtAStopIsDropped", {1}, 100, 3, 4, 1, 3, 0b111},
        CountingCase{"StopBeforeTheStartStillCompletesOneItem", {1}, 100, 3, -2, 1, 3, 0b111},
        CountingCase{"FirstItemCountsEvenWhenLate", {6}, 10, 2, -1, 1, 12, 0b11},
        CountingCase{"LateUnitOfAnIncompleteItemEndsTheRun", {2}, 9, 2, -1, 2, 8, 0b1111},
        // Taking units four at a time changes none of it: the rest of a claim is left undone.
        CountingCase{"ClaimedUnitsAfterALateOneAreLeft", {3}, 10, 1, -1, 3, 9, 0b111, 4},
        CountingCase{"ClaimedUnitsAfterAStopAreLeft", {1}, 100, 3, 4, 1, 3, 0b111, 4},
        CountingCase{"ClaimsHelpTheFirstItemToCompletionAfterAStop", {1}, 100, 6, -2, 1, 6, 0b111111, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeRunningLoopTest, ItemsFoldTheirUnitsByTheChosenRuleAndAreXoredTogether) {
    struct FoldCase {
        UnitFold fold;
        std::uint64_t checksum;
    };
    // Three items of two units each, every unit's word all ones: an item is 0 by XOR and
    // 2^64 - 2 by wrapping sum, and three equal items XOR to one of them.
    for (const FoldCase c :
         {FoldCase{UnitFold::exclusiveOr, 0}, FoldCase{UnitFold::wrappingSum, ~std::uint64_t{0} - 1}}) {
        WorkerTeam team(1);
        const FreeRunningResult result = runFixedUnits(
            team, 6, {2, c.fold},
            [](std::int64_t, int) -> Expected<std::uint64_t, Failure> { return ~std::uint64_t{0}; });
        EXPECT_EQ(result.items, 3);
        EXPECT_EQ(result.checksum, c.checksum);
    }
}

// Spreads the unit number over all 64 bits, so a unit counted twice or missed changes the checksum.
std::uint64_t mixed(std::int64_t n) {
    std::uint64_t x = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ULL + 1;
    x ^= x >> 31;
    return x * 0xBF58476D1CE4E5B9ULL;
}

struct FixedCase {
    int members;
    std::int64_t units;
    std::int64_t unitsPerItem;
    UnitFold fold;
    std::int64_t unitsPerClaim = 1;
    friend void PrintTo(const FixedCase& c, std::ostream* out) {
        *out << c.members << " members, " << c.units << " units of " << c.unitsPerItem
             << (c.fold == UnitFold::exclusiveOr ? " (xor)" : " (sum)") << ", " << c.unitsPerClaim
             << " a claim";
    }
};

class FixedUnitsTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedUnitsTest, ChecksumEqualsTheSequentialFold) {
    const FixedCase& c = GetParam();
    std::uint64_t expected = 0;
    std::int64_t items = 0;
    for (std::int64_t first = 0; first + c.unitsPerItem <= c.units; first += c.unitsPerItem, ++items) {
        std::uint64_t item = 0;
        for (std::int64_t n = first; n < first + c.unitsPerItem; ++n)
            item = c.fold == UnitFold::exclusiveOr ? item ^ mixed(n) : item + mixed(n);
        expected ^= item;
    }
    WorkerTeam team(c.members);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.units));
    const FreeRunningResult result =
        runFixedUnits(team, c.units, {c.unitsPerItem, c.fold, c.unitsPerClaim},
                      [&](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                          runs[static_cast<std::size_t>(n)].fetch_add(1);
                          return mixed(n);
                      });
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.items, items);
    EXPECT_EQ(result.checksum, expected);
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedUnitsTest,
    ::testing::Values(FixedCase{4, 1000, 1, UnitFold::exclusiveOr},
                      FixedCase{4, std::int64_t{7} * 300, 7, UnitFold::exclusiveOr},
                      FixedCase{3, std::int64_t{7} * 300 + 5, 7, UnitFold::wrappingSum},
                      FixedCase{6, std::int64_t{2158} * 3, 2158, UnitFold::exclusiveOr},
                      FixedCase{6, std::int64_t{2158} * 3, 2158, UnitFold::exclusiveOr, 8},
                      FixedCase{3, std::int64_t{7} * 300 + 5, 7, UnitFold::wrappingSum, 3},
                      // More items in flight than the loop keeps places for.
                      FixedCase{5, std::int64_t{2} * 5000, 2, UnitFold::wrappingSum}));

// About `seconds` of work on the processor, not a sleep.
void busyFor(double seconds) {
    const double until = monotonicSeconds() + seconds;
    while (monotonicSeconds() < until) {
    }
}

class StallTest : public ::testing::TestWithParam<std::int64_t> {};

// A member that stalls inside a unit must not hold up the others: their units, of later items
// too, go on ending (and counting) while it sleeps.
TEST_P(StallTest, OneStalledUnitDoesNotStallTheOthers) {
    const std::int64_t perItem = GetParam();
    constexpr int members = 4;
    WorkerTeam team(members);
    std::atomic<double> stallStart{0};
    std::atomic<double> stallEnd{0};
    std::atomic<std::int64_t> duringStall{0};
    TimedSpan span;
    span.targetSeconds = 0.4;
    const FreeRunningResult result =
        runFreeRunningLoop(team, {}, span, {perItem, UnitFold::exclusiveOr},
                           [&](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                               if (n == 3) {
                                   stallStart = monotonicSeconds();
                                   std::this_thread::sleep_for(50ms);
                                   stallEnd = monotonicSeconds();
                                   return mixed(n);
                               }
                               busyFor(50e-6);
                               const double start = stallStart.load();
                               if (start > 0 && stallEnd.load() == 0 && monotonicSeconds() > start)
                                   ++duringStall;
                               return mixed(n);
                           });
    ASSERT_FALSE(result.failure);
    ASSERT_GT(stallEnd.load(), 0.0);
    // Three members at 50 us a unit do about 3000 units in 50 ms; a loop that waited for the
    // stalled unit would do next to none.
    EXPECT_GT(duringStall.load(), 200) << "units that ended during the stall";
    EXPECT_GT(result.items * perItem, duringStall.load());
}

INSTANTIATE_TEST_SUITE_P(UnitsPerItem, StallTest, ::testing::Values(1, 8));

TEST(FreeRunningLoopTest, AFailingOrThrowingUnitEndsTheRunWithItsFailure) {
    struct FailCase {
        const char* name;
        std::int64_t perItem;
        bool throws;
        std::string text;
    };
    for (const FailCase& c :
         {FailCase{"fails", 1, false, "unit 40 broke"}, FailCase{"throws", 5, true, "unit 40 threw"},
          FailCase{"fails without words", 5, false, ""}}) {
        WorkerTeam team(3);
        TimedSpan span;
        span.targetSeconds = 60;
        const double before = monotonicSeconds();
        const FreeRunningResult result =
            runFreeRunningLoop(team, {}, span, {c.perItem, UnitFold::exclusiveOr},
                               [&](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                                   if (n == 40) {
                                       if (c.throws) throw std::runtime_error(c.text);
                                       return unexpected(Failure(c.text));
                                   }
                                   return 1;
                               });
        EXPECT_LT(monotonicSeconds() - before, 30.0) << c.name;
        ASSERT_TRUE(result.failure) << c.name;
        EXPECT_EQ(result.failure->text(), c.text.empty() ? Failure::unexplained : c.text) << c.name;
    }
}

// Members run far ahead of a unit that stalls and then fails, until they must wait for its item's
// place to come free; the failure must release them, not leave them waiting for good.
TEST(FreeRunningLoopTest, AFailureReleasesMembersWaitingForItsItem) {
    WorkerTeam team(2);
    TimedSpan span;
    span.targetSeconds = 60;
    const FreeRunningResult result =
        runFreeRunningLoop(team, {}, span, {2, UnitFold::exclusiveOr},
                           [](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                               if (n == 1) {
                                   std::this_thread::sleep_for(200ms);
                                   return unexpected(Failure("stalled, then broke"));
                               }
                               return 1;
                           });
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->text(), "stalled, then broke");
}

TEST(FreeRunningLoopTest, AStopFromAnotherThreadEndsEveryMemberAfterItsUnit) {
    WorkerTeam team(3);
    std::stop_source source;
    TimedSpan span;
    span.targetSeconds = 60;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        source.request_stop();
    });
    const double before = monotonicSeconds();
    const FreeRunningResult result =
        runFreeRunningLoop(team, source.get_token(), span, {3, UnitFold::exclusiveOr},
                           [](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                               busyFor(100e-6);
                               return mixed(n);
                           });
    EXPECT_LT(monotonicSeconds() - before, 30.0);
    EXPECT_FALSE(result.failure);
    EXPECT_GE(result.items, 1);
    EXPECT_LT(result.elapsed, 30.0);
}

}  // namespace
}  // namespace tallyforge
