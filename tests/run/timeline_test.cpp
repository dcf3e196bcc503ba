/*
 * Checks how ratesPerInterval turns a series of timed running totals into one rate per total,
 * through a table of named cases compared exactly.
 */
#include "run/timeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tallyforge {
namespace {

using Rates = std::vector<std::optional<double>>;

struct RateCase {
    const char* name;
    std::vector<RunningTotal> totals;
    double unitsPerCount;
    // One entry per total, and the first is absent because no total precedes it. In EvenIntervals,
    // 100 counts over 0.25 s give 400 and the next 50 give 200.
    Rates expected;
};

class RatesPerIntervalTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RatesPerIntervalTest, TurnsTotalsIntoRates) {
    const RateCase& c = GetParam();
    EXPECT_EQ(ratesPerInterval(c.totals, c.unitsPerCount), c.expected);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An interval without a usable rate is absent, never zero, and the next one starts from the total
// just before it. In CountWentBackwards 10 to 5 gives nothing, then 5 to 10 over 0.25 s gives 20.
// An absent total is not bridged: 0 to 50 across the gap yields no rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, RatesPerIntervalTest,
    ::testing::Values(
        RateCase{"Empty", {}, 1, {}}, RateCase{"OneTotalHasNoInterval", {{0, 5.0}}, 1, {std::nullopt}},
        RateCase{"EvenIntervals", {{0, 0.0}, {0.25, 100.0}, {0.5, 150.0}}, 1, {std::nullopt, 400.0, 200.0}},
        // A late sample covers a longer interval: the real times count.
        RateCase{"LateSample", {{0, 0.0}, {0.25, 100.0}, {0.75, 300.0}}, 1, {std::nullopt, 400.0, 400.0}},
        RateCase{"ScaledToTheUnit", {{0, 0.0}, {0.5, 1.0e6}}, 1e-6, {std::nullopt, 2.0}},
        RateCase{"AbsentTotalBreaksBothIntervals",
                 {{0, 0.0}, {0.25, std::nullopt}, {0.5, 50.0}, {0.75, 75.0}},
                 1,
                 {std::nullopt, std::nullopt, std::nullopt, 100.0}},
        RateCase{
            "TimeDidNotAdvance", {{0, 0.0}, {0, 10.0}, {0.25, 20.0}}, 1, {std::nullopt, std::nullopt, 40.0}},
        RateCase{"CountWentBackwards",
                 {{0, 10.0}, {0.25, 5.0}, {0.5, 10.0}},
                 1,
                 {std::nullopt, std::nullopt, 20.0}},
        RateCase{"NaNTimeIsNoInterval", {{0, 0.0}, {kNaN, 10.0}}, 1, {std::nullopt, std::nullopt}},
        RateCase{"IdleIntervalIsZeroNotAbsent", {{0, 7.0}, {0.25, 7.0}}, 1, {std::nullopt, 0.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
