#include "model/check_cost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tallyforge {
namespace {

using std::chrono::milliseconds;

struct Spent {
    int member;  // CheckTimer::alone for time alone
    int milliseconds;
};

struct CostCase {
    const char* name;
    std::vector<Spent> spent;
    double wallSeconds;
    double processorSeconds;
    bool measured;
};

class CheckCostFigures : public ::testing::TestWithParam<CostCase> {};

// The wall figure counts time alone whole and the members' time by its mean over the members
// that checked (they ran side by side); the processor figure sums everything.
TEST_P(CheckCostFigures, SplitsTimeAloneFromTheMembersMean) {
    CheckCost cost;
    for (const Spent& s : GetParam().spent) cost.addByMember(s.member, milliseconds(s.milliseconds));
    EXPECT_DOUBLE_EQ(cost.wallSeconds(), GetParam().wallSeconds);
    EXPECT_DOUBLE_EQ(cost.processorSeconds(), GetParam().processorSeconds);
    EXPECT_EQ(cost.measured(), GetParam().measured);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckCostFigures,
    ::testing::Values(
        CostCase{"nothing", {}, 0.0, 0.0, false},
        CostCase{"aloneOnly", {{CheckTimer::alone, 300}, {CheckTimer::alone, 200}}, 0.5, 0.5, true},
        // Three members, one of them twice: mean of 0.1 + 0.2, 0.3 and 0.6 is 0.4.
        CostCase{"membersOnly", {{0, 100}, {0, 200}, {1, 300}, {7, 600}}, 0.4, 1.2, true},
        // A member that never checked does not pull the mean down.
        CostCase{"membersAndAlone", {{2, 400}, {5, 200}, {CheckTimer::alone, 1000}}, 1.3, 1.6, true},
        // Past the slots a member shares one, and its time still counts.
        CostCase{"wrapsPastTheSlots", {{1, 100}, {1 + CheckCost::slotCount, 100}}, 0.2, 0.2, true}),
    [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

TEST(CheckTimer, WithoutACostItMeasuresNothingAndWithOneItAddsItsScope) {
    { const CheckTimer nothing(nullptr, 3); }
    CheckCost cost;
    {
        const CheckTimer timer(&cost, 3);
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_TRUE(cost.measured());
    EXPECT_GE(cost.processorSeconds(), 0.002);
    // Member 3's alone: the wall figure is its mean, the same.
    EXPECT_DOUBLE_EQ(cost.wallSeconds(), cost.processorSeconds());
}

// Members on threads of their own add at once without losing any of it.
TEST(CheckCost, MembersOnTheirOwnThreadsLoseNothing) {
    CheckCost cost;
    std::vector<std::thread> team;
    team.reserve(8);
    for (int member = 0; member < 8; ++member) {
        team.emplace_back([&cost, member] {
            for (int i = 0; i < 10'000; ++i) cost.addByMember(member, std::chrono::nanoseconds(1000));
        });
    }
    for (std::thread& t : team) t.join();
    EXPECT_DOUBLE_EQ(cost.processorSeconds(), 8 * 10'000 * 1e-6);
    EXPECT_DOUBLE_EQ(cost.wallSeconds(), 10'000 * 1e-6);
}

}  // namespace
}  // namespace tallyforge
