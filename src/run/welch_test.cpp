/*
 * Compares two samples by the gap between their means, measured against the spread within each.
 * welchTTest first turns away input it cannot judge, then scales copies of both samples, takes
 * their moments and hands t and the degrees of freedom to studentTTwoSidedP. Samples without
 * spread are answered before that division, as their standard error is zero.
 */
#include "run/welch_test.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <vector>

namespace tallyforge {
namespace {

// Errors become values: a workload's figures never end in an exception from the statistics.
using NoThrow = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

struct Moments {
    double mean = 0;
    double variance = 0;  // unbiased
};

// Needs at least two values, since it divides by size() - 1; welchTTest checks this first. For {1,
// 2, 3} the mean is 2, the squares sum to 2 and the variance is 1.
Moments moments(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return {mean, squares / static_cast<double>(values.size() - 1)};
}

}  // namespace

double studentTTwoSidedP(double t, double degreesOfFreedom) {
    if (std::isnan(t) || !(degreesOfFreedom > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(t)) return 0;
    const boost::math::students_t_distribution<double, NoThrow> distribution(degreesOfFreedom);
    // Asking for the upper tail directly keeps a tiny p that 1 - cdf would round away; doubling it
    // covers both tails because the distribution is symmetric.
    const double p = 2.0 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t)));
    return std::isnan(p) ? p : std::clamp(p, 0.0, 1.0);
}

std::optional<WelchResult> welchTTest(std::span<const double> a, std::span<const double> b) {
    if (a.size() < 2 || b.size() < 2) return std::nullopt;
    double scale = 0;
    for (const auto sample : {a, b}) {
        for (double v : sample) {
            if (!std::isfinite(v)) return std::nullopt;
            scale = std::max(scale, std::fabs(v));
        }
    }
    // All values are zero here, and dividing by this scale would turn them into NaN.
    if (scale == 0) return WelchResult{0, static_cast<double>(a.size() + b.size() - 2), 1};
    std::vector<double> x(a.begin(), a.end());
    std::vector<double> y(b.begin(), b.end());
    // One common divisor for both samples cancels out of t and the degrees of freedom, so neither
    // needs scaling back.
    for (double& v : x) v /= scale;
    for (double& v : y) v /= scale;
    const Moments mx = moments(x);
    const Moments my = moments(y);
    const double nx = static_cast<double>(x.size());
    const double ny = static_cast<double>(y.size());
    const double vx = mx.variance / nx;
    const double vy = my.variance / ny;
    const double difference = mx.mean - my.mean;
    if (vx + vy == 0) {
        const double df = nx + ny - 2;
        if (difference == 0) return WelchResult{0, df, 1};
        return WelchResult{difference > 0 ? std::numeric_limits<double>::infinity()
                                          : -std::numeric_limits<double>::infinity(),
                           df, 0};
    }
    const double t = difference / std::sqrt(vx + vy);
    // For {1, 2, 3} against {2, 4, 6}, before scaling, vx is 1/3 and vy is 4/3, giving t of about
    // -1.55 and 50/17, about 2.94, degrees of freedom.
    const double df = (vx + vy) * (vx + vy) / (vx * vx / (nx - 1) + vy * vy / (ny - 1));
    return WelchResult{t, df, studentTTwoSidedP(t, df)};
}

}  // namespace tallyforge
