#include "platform/counters_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/free_running_loop.h"
#include "platform/timed_loop.h"
#include "platform/worker_team.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

// A sampler on a thread of its own: reads the board over and over while a loop runs, checks that
// no figure ever goes down, and remembers the most units it has seen.
class Sampler {
public:
    explicit Sampler(const CountersBoard& board)
        : thread_([this, &board](const std::stop_token& stop) {
              CountersTotals last;
              while (!stop.stop_requested()) {
                  const CountersTotals now = board.totals();
                  if (now.units < last.units || now.items < last.items) shrank_.store(true);
                  seenUnits_.store(now.units);
                  last = now;
                  std::this_thread::yield();
              }
          }) {}

    // Until the sampler has seen at least `units` (false after 20 s).
    bool waitToSee(std::int64_t units) const {
        const double until = monotonicSeconds() + 20;
        while (seenUnits_.load() < units) {
            if (monotonicSeconds() > until) return false;
            std::this_thread::yield();
        }
        return true;
    }
    bool shrank() const { return shrank_.load(); }

private:
    std::atomic<std::int64_t> seenUnits_{0};
    std::atomic<bool> shrank_{false};
    std::jthread thread_;  // last: stopped and joined before the figures it writes go
};

struct LiveCase {
    int members;
    std::int64_t unitsPerItem;
    std::int64_t unitsPerClaim;
    friend void PrintTo(const LiveCase& c, std::ostream* out) {
        *out << c.members << " members, " << c.unitsPerItem << " units an item, " << c.unitsPerClaim
             << " a claim";
    }
};

class LiveCountersTest : public ::testing::TestWithParam<LiveCase> {};

// The work done so far is readable while the loop runs, not only once it returns: the unit
// `held` waits until the sampler has seen every unit before it on the board. A loop that
// published its totals only at the end would leave that unit waiting, and fail the test.
TEST_P(LiveCountersTest, ASamplerSeesTheRunningTotalsWhileTheLoopRuns) {
    const LiveCase& c = GetParam();
    constexpr std::int64_t units = 600;
    constexpr std::int64_t held = 200;
    CountersBoard board(c.members);
    const CountersBoardScope scope(&board);
    std::atomic<bool> seenInTime{true};
    FreeRunningResult result;
    {
        const Sampler sampler(board);
        WorkerTeam team(c.members);
        TimedSpan span;
        span.targetSeconds = 600;
        span.unitLimit = units;
        result = runFreeRunningLoop(team, {}, span, {c.unitsPerItem, UnitFold::exclusiveOr, c.unitsPerClaim},
                                    [&](std::int64_t n, int) -> Expected<std::uint64_t, Failure> {
                                        if (n == held && !sampler.waitToSee(held)) seenInTime = false;
                                        return static_cast<std::uint64_t>(n);
                                    });
        EXPECT_FALSE(sampler.shrank());
    }
    ASSERT_FALSE(result.failure) << result.failure->text();
    EXPECT_TRUE(seenInTime.load()) << "the board showed nothing until the loop ended";
    const CountersTotals shown = board.totals();
    EXPECT_EQ(shown.units, units);
    EXPECT_EQ(shown.items, result.items);
    EXPECT_EQ(shown.items, units / c.unitsPerItem);
    EXPECT_FALSE(shown.incomplete);
}

INSTANTIATE_TEST_SUITE_P(Teams, LiveCountersTest,
                         ::testing::Values(LiveCase{1, 1, 1}, LiveCase{3, 1, 1}, LiveCase{4, 6, 1},
                                           LiveCase{4, 1, 8}, LiveCase{3, 5, 4}));

TEST(CountersBoardTest, TheTimedLoopCountsEveryUnitItDidOnSlotZero) {
    CountersBoard board(2);
    const CountersBoardScope scope(&board);
    std::atomic<bool> seenInTime{true};
    int calls = 0;
    {
        const Sampler sampler(board);
        runTimedLoop({}, 600, [&] {
            ++calls;
            if (calls == 50 && !sampler.waitToSee(49)) seenInTime = false;
            return calls < 100;  // the 100th unit ends the loop and is not work done
        });
    }
    EXPECT_TRUE(seenInTime.load());
    const CountersTotals shown = board.totals();
    EXPECT_EQ(shown.units, 99);
    EXPECT_EQ(shown.items, 99);
    EXPECT_EQ(board.member(1)->units.load(), 0);
    EXPECT_TRUE(std::isfinite(shown.spanStart));
    EXPECT_GE(shown.spanEnd, shown.spanStart);
}

TEST(CountersBoardTest, LoopsOfOnePassAddUpAndWarmUpsWriteNothing) {
    CountersBoard board(2);
    const CountersBoardScope scope(&board);
    WorkerTeam team(2);
    const auto unit = [](std::int64_t, int) -> Expected<std::uint64_t, Failure> { return 1; };
    runFixedUnits(team, 40, {}, unit);  // a warm-up is no timed span
    EXPECT_EQ(board.totals().units, 0);
    EXPECT_TRUE(std::isnan(board.totals().spanStart));
    TimedSpan span;
    span.targetSeconds = 600;
    span.unitLimit = 30;
    runFreeRunningLoop(team, {}, span, {}, unit);
    runFreeRunningLoop(team, {}, span, {}, unit);
    EXPECT_EQ(board.totals().units, 60);
    EXPECT_EQ(board.totals().items, 60);
}

TEST(CountersBoardTest, ATeamLargerThanTheBoardLeavesItIncomplete) {
    CountersBoard board(2);
    const CountersBoardScope scope(&board);
    WorkerTeam team(4);
    TimedSpan span;
    span.targetSeconds = 600;
    span.unitLimit = 400;
    const FreeRunningResult result = runFreeRunningLoop(
        team, {}, span, {}, [](std::int64_t, int) -> Expected<std::uint64_t, Failure> { return 1; });
    EXPECT_EQ(result.items, 400);  // the loop itself is unchanged
    const CountersTotals shown = board.totals();
    EXPECT_TRUE(shown.incomplete);
    EXPECT_LE(shown.units, 400);
    EXPECT_EQ(board.member(2), nullptr);
    EXPECT_EQ(board.member(-1), nullptr);
}

TEST(CountersBoardTest, ScopesNestAndRestoreTheBoardBefore) {
    EXPECT_EQ(currentCountersBoard(), nullptr);
    CountersBoard outer(1);
    CountersBoard inner(1);
    {
        const CountersBoardScope first(&outer);
        EXPECT_EQ(currentCountersBoard(), &outer);
        {
            const CountersBoardScope second(&inner);
            EXPECT_EQ(currentCountersBoard(), &inner);
            // Another thread has a board of its own (none).
            std::thread([] { EXPECT_EQ(currentCountersBoard(), nullptr); }).join();
        }
        EXPECT_EQ(currentCountersBoard(), &outer);
    }
    EXPECT_EQ(currentCountersBoard(), nullptr);
}

TEST(CountersBoardTest, EveryMemberHasALineOfItsOwn) {
    static_assert(alignof(MemberCounters) >= 64 && sizeof(MemberCounters) % 64 == 0);
    CountersBoard board(3);
    const auto first = reinterpret_cast<std::uintptr_t>(board.member(0));
    const auto second = reinterpret_cast<std::uintptr_t>(board.member(1));
    EXPECT_EQ(first % 64, 0U);
    EXPECT_GE(second - first, 64U);
    EXPECT_GE(CountersBoard().size(), 1);
}

}  // namespace
}  // namespace tallyforge
