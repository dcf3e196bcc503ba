// The median the benches print their rounds' ratios by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// With an even count, the mean of the middle two: the upper one alone would favour the larger
// ratio of two rounds.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
