#pragma once

#include <cstdint>
#include <string>

namespace tallyforge {

// Score in points as shown everywhere: 0 decimals from 10000, 1 from 1000, else 2.
std::string scoreText(double score);

// `value` rounded to three significant digits, as the readings of a run are kept (a timeline's
// rates and watts, percentiles); 0 and a number that is not finite stay as they are.
double threeSignificantDigits(double value);

// Checksum text: upper-case base 16, no leading zeros, the first 8 digits.
std::string checksumText(std::uint64_t checksum);

namespace BenchmarkRunner {

// Fixed-point with exactly `decimals` decimals ("%.<decimals>f").
std::string format(double value, int decimals);
// "x.y GB" below 10 GiB, "x GB" from there, "x MB" below 1 GiB.
std::string formatBytes(std::int64_t bytes);

}  // namespace BenchmarkRunner
}  // namespace tallyforge
