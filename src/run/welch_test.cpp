/*
 * Compares two samples by their means without assuming equal variances. welchTTest scales the
 * samples, forms t and the degrees of freedom, and passes them to studentTTwoSidedP, which maps t
 * into [0, 1] and reads the tail from regularizedIncompleteBeta. That in turn evaluates a
 * continued fraction on whichever side converges quickly. Unusable input gives nullopt from the
 * test but NaN from the two functions beneath it.
 */
#include "run/welch_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tallyforge {
namespace {

constexpr double kTiny = 1e-300;
constexpr double kEpsilon = 1e-15;
constexpr int kMaxIterations = 500;

// The continued fraction of I_x(a, b), converging quickly for x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    // A denominator near zero is replaced by a tiny value, so the reciprocal stays finite and the
    // recurrence can go on.
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxIterations; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));  // even step
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));  // odd step
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        // Once a step multiplies h by practically 1, further terms no longer change it.
        if (std::fabs(delta - 1.0) < kEpsilon) break;
    }
    return h;
}

struct Moments {
    double mean = 0;
    double variance = 0;  // unbiased
};

// Needs at least two values, as the variance divides by n - 1; welchTTest checks this first.
Moments moments(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return {mean, squares / static_cast<double>(values.size() - 1)};
}

}  // namespace

double regularizedIncompleteBeta(double a, double b, double x) {
    // Written as negations so that NaN, which fails every ordered comparison, is rejected too.
    if (!(a > 0) || !(b > 0) || !(x >= 0) || !(x <= 1) || !std::isfinite(a) || !std::isfinite(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The ends are answered directly because a logarithm below would be infinite there.
    if (x == 0) return 0;
    if (x == 1) return 1;
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // The fraction converges on the side of the mean; the other side follows by symmetry.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * betaContinuedFraction(a, b, x) / a;
    return 1.0 - front * betaContinuedFraction(b, a, 1.0 - x) / b;
}

double studentTTwoSidedP(double t, double degreesOfFreedom) {
    if (std::isnan(t) || !(degreesOfFreedom > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(t)) return 0;
    // t = 0 gives x = 1 and p = 1, while a large |t| drives x and p towards 0. With t = 1 and one
    // degree of freedom, x = 0.5 and p = 0.5.
    const double x = degreesOfFreedom / (degreesOfFreedom + t * t);
    return std::clamp(regularizedIncompleteBeta(degreesOfFreedom / 2.0, 0.5, x), 0.0, 1.0);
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
    if (scale == 0) return WelchResult{0, static_cast<double>(a.size() + b.size() - 2), 1};
    std::vector<double> x(a.begin(), a.end());
    std::vector<double> y(b.begin(), b.end());
    // A common factor cancels in both t and the degrees of freedom, so scaling into [-1, 1]
    // changes neither.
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
    // Samples {1, 2, 3} and {2, 4, 6} have vx = 1/3 and vy = 4/3 before scaling, so t is about
    // -1.55 and df about 2.94, below the 4 of a pooled test.
    const double df = (vx + vy) * (vx + vy) / (vx * vx / (nx - 1) + vy * vy / (ny - 1));
    return WelchResult{t, df, studentTTwoSidedP(t, df)};
}

}  // namespace tallyforge
