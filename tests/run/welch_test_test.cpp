// Welch's t-test and the t distribution it rests on, against published values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "run/welch_test.h"

namespace tallyforge {
namespace {

// The expected p is two-sided: the chance of a value at least as far from zero as t, in either
// direction.
struct TCase {
    double t, df, p;
};

class StudentTTest : public ::testing::TestWithParam<TCase> {};

TEST_P(StudentTTest, TwoSidedTailMatchesTables) {
    const auto& c = GetParam();
    // Relative in the far tails, so a p of 1e-8 is checked as closely as one of 0.05.
    const double tolerance = std::min(1e-6, c.p * 1e-6);
    // With this tolerance a p of 0.05 must match within 5e-8, and the smallest in the table,
    // 3.17e-8, within about 3.2e-14.
    EXPECT_NEAR(studentTTwoSidedP(c.t, c.df), c.p, tolerance);
    EXPECT_NEAR(studentTTwoSidedP(-c.t, c.df), c.p, tolerance);  // symmetric
}

INSTANTIATE_TEST_SUITE_P(
    Tables, StudentTTest,
    ::testing::Values(TCase{1.0, 1, 0.5},            // Cauchy: 1 - 2 atan(1)/pi
                      TCase{12.706204736, 1, 0.05},  // the 97.5% points
                      TCase{4.302652730, 2, 0.05}, TCase{2.228138852, 10, 0.05}, TCase{2.0, 10, 0.0733880347},
                      TCase{3.0, 2, 0.0954659663},                        // 1 - 3/sqrt(11)
                      TCase{0.0, 7, 1.0}, TCase{1.959963985, 1e7, 0.05},  // the normal limit
                      TCase{2.5, 24.9, 0.0193730364}, TCase{2.776445105, 4, 0.0500000000101},
                      TCase{2.042272456, 30, 0.0500000000317},
                      TCase{0.5, 2.5, 0.657697919870},  // fractional df
                      TCase{10, 5, 1.70947575743e-4},   // the far tails
                      TCase{40, 3, 3.43806807892e-5}, TCase{6, 100, 3.17249150280e-8}));

// NaN input, and degrees of freedom that are zero or negative, give NaN. An infinite t is a valid
// limit with nothing left in the tails, so its p is 0.
TEST(StudentT, OutsideItsDomainIsAValueNotAThrow) {
    EXPECT_TRUE(std::isnan(studentTTwoSidedP(std::nan(""), 5)));
    EXPECT_TRUE(std::isnan(studentTTwoSidedP(1, 0)));
    EXPECT_TRUE(std::isnan(studentTTwoSidedP(1, -3)));
    EXPECT_TRUE(std::isnan(studentTTwoSidedP(1, std::nan(""))));
    EXPECT_EQ(studentTTwoSidedP(INFINITY, 5), 0.0);
    EXPECT_EQ(studentTTwoSidedP(-INFINITY, 5), 0.0);
    // Infinite degrees of freedom are accepted as well and give the normal distribution's tail.
    EXPECT_NEAR(studentTTwoSidedP(1.959963985, INFINITY), 0.05, 1e-9);  // the normal itself
}

TEST(WelchTTest, MatchesAWorkedExample) {
    // Two samples of 15 with unequal spread; reference: t = -2.455, df = 24.99, p = 0.0214.
    const std::vector<double> a{27.5, 21.0, 19.0, 23.6, 17.0, 17.9, 16.9, 20.1,
                                21.9, 22.6, 23.1, 19.6, 19.0, 21.7, 21.4};
    const std::vector<double> b{27.1, 22.0, 20.8, 23.4, 23.4, 23.5, 25.8, 22.0,
                                24.8, 20.2, 21.9, 22.1, 22.9, 20.5, 24.4};
    const auto result = welchTTest(a, b);
    ASSERT_TRUE(result);
    // Negative because the first sample has the lower mean, about 20.82 against 22.99; swapping
    // the arguments would flip the sign.
    EXPECT_NEAR(result->t, -2.4554, 0.0001);
    // With two samples of 15 Welch's formula gives between 14 and 28 degrees of freedom, reaching
    // 28 when both variances are equal.
    EXPECT_NEAR(result->degreesOfFreedom, 24.9885, 0.0001);
    EXPECT_NEAR(result->pValue, 0.021378, 0.000005);
}

TEST(WelchTTest, IsScaleFreeAndSurvivesHugeValues) {
    const std::vector<double> a{100, 102, 101};
    const std::vector<double> b{110, 111, 113};
    const auto plain = welchTTest(a, b);
    std::vector<double> hugeA, hugeB;
    // The scaled values still fit a double, but their deviations are around 1e305 and squaring
    // those would overflow. Scaling both samples alike must leave t and p as they were.
    for (double v : a) hugeA.push_back(v * 1e305);
    for (double v : b) hugeB.push_back(v * 1e305);
    const auto huge = welchTTest(hugeA, hugeB);
    ASSERT_TRUE(plain && huge);
    EXPECT_NEAR(huge->pValue, plain->pValue, 1e-9);
    EXPECT_NEAR(huge->t, plain->t, 1e-9);
}

TEST(WelchTTest, SamplesWithoutSpreadAndSamplesTooSmall) {
    const std::vector<double> same{5, 5, 5};
    const std::vector<double> other{6, 6, 6};
    // With no spread on either side t would be a division by zero, so the means decide: equal ones
    // give p = 1, different ones p = 0.
    EXPECT_EQ(welchTTest(same, same)->pValue, 1.0);
    EXPECT_EQ(welchTTest(same, other)->pValue, 0.0);
    // One side without spread: the other side's variance carries the test, df = n - 1.
    const auto oneSided = welchTTest(same, std::vector<double>{5.5, 6.0, 6.5});
    ASSERT_TRUE(oneSided);
    EXPECT_NEAR(oneSided->degreesOfFreedom, 2.0, 1e-12);
    // The second sample has mean 6 and variance 0.25, so t = (5 - 6) / sqrt(0.25 / 3), about
    // -3.46, with 3 - 1 = 2 degrees of freedom.
    EXPECT_NEAR(oneSided->pValue, studentTTwoSidedP(oneSided->t, 2), 1e-12);
    // A single value has no sample variance, so there is no result. A NaN or infinite value in a
    // sample also gives an empty result rather than a NaN p.
    EXPECT_FALSE(welchTTest(std::vector<double>{5}, same));
    EXPECT_FALSE(welchTTest(same, std::vector<double>{1, std::nan("")}));
    EXPECT_FALSE(welchTTest(same, std::vector<double>{1, INFINITY}));
}

}  // namespace
}  // namespace tallyforge
