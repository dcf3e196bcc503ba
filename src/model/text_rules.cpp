/*
 * Turns scores, checksums and byte counts into display text and rounds readings. The fixed-point
 * texts share one snprintf helper, so their callers only pick a pattern or a number of decimals.
 */
#include "model/text_rules.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tallyforge {
namespace {

// Even the largest double has 309 digits before the point, so only a pattern with many decimals
// outgrows the buffer. snprintf returns the full length, which sizes the second attempt; the extra
// byte for the terminator is then dropped.
std::string printf1(const char* pattern, double value) {
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, value);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, length);
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), pattern, value);
    large.resize(static_cast<std::size_t>(length));
    return large;
}

}  // namespace

std::string scoreText(double score) {
    // Thresholds look at the unrounded value; NaN falls through to two decimals.
    if (score >= 10000) return printf1("%.0f", score);
    if (score >= 1000) return printf1("%.1f", score);
    return printf1("%.2f", score);
}

double threeSignificantDigits(double value) {
    if (value == 0 || !std::isfinite(value)) return value;
    // 12345 has exponent 4 and scale 0.01, so 123.45 rounds to 123 and comes back as 12300.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const double scale = std::pow(10.0, 2 - exponent);
    return std::round(value * scale) / scale;
}

std::string checksumText(std::uint64_t checksum) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(checksum));
    return std::string(buffer).substr(0, 8);
}

namespace BenchmarkRunner {

std::string format(double value, int decimals) {
    const std::string pattern = "%." + std::to_string(decimals) + "f";
    return printf1(pattern.c_str(), value);
}

std::string formatBytes(std::int64_t bytes) {
    const double gib = static_cast<double>(bytes) / 1073741824.0;
    // 1.5 GiB reads 1.5 GB, 12.4 GiB reads 12 GB and 512 MiB reads 512 MB.
    if (gib >= 1) return format(gib, gib < 10 ? 1 : 0) + " GB";
    return format(static_cast<double>(bytes) / 1048576.0, 0) + " MB";
}

}  // namespace BenchmarkRunner
}  // namespace tallyforge
