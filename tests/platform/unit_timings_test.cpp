/*
 * Checks how unit times are gathered into per-worker histograms, and how items, units and spans
 * reach a board. A UnitTimings keeps one series per name; a UnitTimingsScope makes it current for
 * the thread, and openUnitTimings and openUnitTiming find it from there without being handed it.
 * CountersBoard works the same way through CountersBoardScope, which has to stand before
 * runCountedTimedLoop is called. A SoloSpan writes to a board too, and its life brackets what the
 * board's listener hears.
 */
#include "platform/unit_timings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/solo_span.h"
#include "platform/timed_loop.h"

namespace tallyforge {
namespace {

using namespace std::chrono_literals;

TEST(UnitTimingsTest, ASeriesOpenedAgainKeepsWhatItHadAndGrowsToTheLargerTeam) {
    UnitTimings timings;
    // One sample goes into slot 1, so the reopened series can show that its old slots were kept
    // and not built anew.
    timings.open("frame", UnitTimingKind::frame, 2)[1].record(5);
    // Another series opened later moves none of the first one's histograms.
    LatencyHistogram* read = &timings.open("read", UnitTimingKind::latency, 1)[0];
    const std::span<LatencyHistogram> again = timings.open("frame", UnitTimingKind::frame, 4);
    ASSERT_EQ(again.size(), 4U);
    EXPECT_EQ(again[1].count(), 1U);
    // This pointer was taken before "frame" grew from 2 to 4 slots. Finding the sample in the
    // stored series below shows that the growth left the pointer valid, which callers holding a
    // histogram rely on.
    read->record(7);
    ASSERT_EQ(timings.series().size(), 2U);
    EXPECT_EQ(timings.series()[0].name, "frame");
    EXPECT_EQ(timings.series()[1].name, "read");
    EXPECT_EQ(timings.series()[1].perWorker[0].count(), 1U);
    EXPECT_EQ(timings.series()[1].kind, UnitTimingKind::latency);
    // A smaller team later still sees only its own slots; at least one.
    EXPECT_EQ(timings.open("frame", UnitTimingKind::frame, 1).size(), 1U);
    EXPECT_EQ(timings.open("frame", UnitTimingKind::frame, 0).size(), 1U);
}

TEST(UnitTimingsTest, OnlyAThreadWhosePassKeepsTimingsGetsHistograms) {
    // With no scope on this thread there is nowhere to record, and that is an ordinary result: an
    // empty span for a team, a null pointer for a single histogram. Callers have to check before
    // they write.
    EXPECT_TRUE(openUnitTimings("frame", UnitTimingKind::frame, 3).empty());
    EXPECT_EQ(openUnitTiming("read", UnitTimingKind::latency), nullptr);
    UnitTimings outer;
    UnitTimings inner;
    {
        const UnitTimingsScope first(&outer);
        {
            const UnitTimingsScope second(&inner);
            EXPECT_EQ(currentUnitTimings(), &inner);
            EXPECT_EQ(openUnitTimings("frame", UnitTimingKind::frame, 3).size(), 3U);
        }
        EXPECT_EQ(currentUnitTimings(), &outer);
        EXPECT_NE(openUnitTiming("read", UnitTimingKind::latency), nullptr);
        // Another thread has none of this one's.
        std::thread([] { EXPECT_EQ(currentUnitTimings(), nullptr); }).join();
    }
    EXPECT_EQ(currentUnitTimings(), nullptr);
    // The inner object took "frame" and the outer one "read", according to which was current at
    // the call. The two calls made before any scope left nothing in either.
    ASSERT_EQ(inner.series().size(), 1U);
    ASSERT_EQ(outer.series().size(), 1U);
    EXPECT_EQ(outer.series()[0].name, "read");
}

TEST(UnitTimingsTest, ElapsedNanosecondsRoundsAndNeverGoesBelowZero) {
    EXPECT_EQ(elapsedNanoseconds(1.0, 1.5), 500'000'000U);
    // Doubles near 100 lie about 1.4e-14 s apart, so the difference can land a hair below 3 ns.
    // Cutting off the fraction could then give 2; rounding gives 3.
    EXPECT_EQ(elapsedNanoseconds(100.0, 100.0 + 3e-9), 3U);
    // The difference here is -1 s. It has to be clamped before the conversion, because turning a
    // negative double into an unsigned integer is undefined.
    EXPECT_EQ(elapsedNanoseconds(2.0, 1.0), 0U);
}

TEST(TimedLoopTimesTest, EveryUnitThatRanIsTimedByTheClockReadsTheLoopMakesAnyway) {
    LatencyHistogram times;
    int units = 0;
    runTimedLoop(
        {}, 1000,
        [&] {
            std::this_thread::sleep_for(2ms);
            return ++units < 5;  // the fifth ends the loop and is not one that ran
        },
        &times);
    EXPECT_EQ(times.count(), 4U);
    // sleep_for waits at least the time asked for, so 2 ms is a firm lower bound. There is no
    // upper one, since a busy machine may wake the thread much later.
    EXPECT_GE(*times.smallest(), 2'000'000U);
}

TEST(TimedLoopTimesTest, ACountingUnitWritesItsOwnItemsAndTheLoopItsUnits) {
    CountersBoard board(2);
    const CountersBoardScope scope(&board);
    int calls = 0;
    // The loop gets no board as an argument; it uses the one the scope above made current. Three
    // calls count 1000 + 24 items each, and the third returns false.
    runCountedTimedLoop({}, 1000, [&](CounterPen& pen) {
        pen.itemsCounted(1000);
        pen.itemsCounted(24);
        return ++calls < 3;
    });
    const CountersTotals totals = board.totals();
    EXPECT_EQ(totals.items, 3 * 1024);  // the last call's items were seen done too
    EXPECT_EQ(totals.units, 2);         // but only whole units that returned true count
    EXPECT_LE(totals.spanStart, totals.spanEnd);
}

TEST(SoloSpanTest, TellsTheBoardItsSpanAndEndsItOnTheWayOut) {
    CountersBoard board(4);
    std::vector<bool> heard;
    board.setSpanListener([&heard](bool began) { heard.push_back(began); });
    {
        SoloSpan span(&board);
        EXPECT_EQ(heard, std::vector<bool>{true});  // before the start is read
        span.began(10.0);
        span.pen().itemsCounted(3);
        span.pen().unitDone();
        // The end stays NaN while a span is open. NaN equals nothing, itself included, so readers
        // must ask isnan and not compare.
        EXPECT_TRUE(std::isnan(board.totals().spanEnd));
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    const CountersTotals totals = board.totals();
    EXPECT_EQ(totals.items, 3);
    EXPECT_EQ(totals.units, 1);
    EXPECT_DOUBLE_EQ(totals.spanStart, 10.0);
    // The destructor chose this end, as ended() was never called, so a lower bound is all that can
    // be checked.
    EXPECT_GE(totals.spanEnd, 10.0);

    // Ended once by hand: the way out adds nothing.
    heard.clear();
    {
        SoloSpan span(&board);
        span.began(20.0);
        span.ended(21.0);
        span.ended(22.0);
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // The first ended() settles the time: 21.0 stands, and neither the later 22.0 nor the
    // destructor moves it. It also replaces the end left by the earlier span on the same board.
    EXPECT_DOUBLE_EQ(board.totals().spanEnd, 21.0);
}

TEST(SoloSpanTest, WithoutABoardItWritesNowhere) {
    SoloSpan span;  // this thread has no board
    span.began(1.0);
    span.pen().itemsCounted(5);
    span.ended(2.0);
    EXPECT_EQ(currentCountersBoard(), nullptr);
}

}  // namespace
}  // namespace tallyforge
