#pragma once

#include <optional>
#include <span>

namespace tallyforge {

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and x in [0, 1], by its
// continued fraction (modified Lentz). NaN for arguments outside that range.
double regularizedIncompleteBeta(double a, double b, double x);

// The two-sided tail of Student's t distribution: P(|T| >= |t|) with `degreesOfFreedom` > 0.
double studentTTwoSidedP(double t, double degreesOfFreedom);

struct WelchResult {
    double t = 0;                 // (mean(a) - mean(b)) / standard error
    double degreesOfFreedom = 0;  // Welch-Satterthwaite
    double pValue = 1;            // two-sided
};

// Welch's unequal-variances t-test of two samples of at least two finite values each;
// absent otherwise. Scale-free: the samples are divided by their largest magnitude first, so
// huge values neither overflow nor lose the test. Two samples without any spread give p = 1
// when their means are equal and p = 0 when they differ.
std::optional<WelchResult> welchTTest(std::span<const double> a, std::span<const double> b);

}  // namespace tallyforge
