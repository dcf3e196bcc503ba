#pragma once

#include <optional>
#include <span>

namespace tallyforge {

// The two-sided tail of Student's t distribution: P(|T| >= |t|) with `degreesOfFreedom` > 0
// (Boost.Math's students_t). 0 for an infinite t; NaN for a NaN t or degrees of freedom that are
// not above 0. Never throws.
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
