#include "run/pass_observations.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/timed_loop.h"

namespace tallyforge {
namespace {

// A pass's timed loops write the board of the observations the pass runs under, so a sampler
// that holds those observations' board reads the pass's work as it is done.
TEST(PassObservationScopeTest, MakesThePassBoardTheOneItsLoopsWrite) {
    PassObservations observations;
    const std::shared_ptr<CountersBoard> sampled = observations.counters;
    ASSERT_NE(sampled, nullptr);
    {
        const PassObservationScope scope(&observations);
        EXPECT_EQ(currentPassObservations(), &observations);
        EXPECT_EQ(currentCountersBoard(), sampled.get());
        int calls = 0;
        runTimedLoop({}, 600, [&] { return ++calls <= 7; });
    }
    EXPECT_EQ(currentPassObservations(), nullptr);
    EXPECT_EQ(currentCountersBoard(), nullptr);
    EXPECT_EQ(sampled->totals().units, 7);
    // Fresh observations for the next pass start a fresh board; the sampler's stays as it was.
    observations = PassObservations{};
    EXPECT_NE(observations.counters, sampled);
    EXPECT_EQ(observations.counters->totals().units, 0);
    EXPECT_EQ(sampled->totals().units, 7);
}

TEST(PassObservationScopeTest, NoObservationsMeansNoBoard) {
    PassObservations outer;
    const PassObservationScope first(&outer);
    {
        const PassObservationScope none(nullptr);
        EXPECT_EQ(currentCountersBoard(), nullptr);
        int calls = 0;
        runTimedLoop({}, 600, [&] { return ++calls <= 3; });
    }
    EXPECT_EQ(currentCountersBoard(), outer.counters.get());
    EXPECT_EQ(outer.counters->totals().units, 0);
}

}  // namespace
}  // namespace tallyforge
