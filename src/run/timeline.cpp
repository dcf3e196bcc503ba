/*
 * Turns running totals into a rate per interval, leaving a gap where two neighbouring totals give
 * no usable difference.
 */
#include "run/timeline.h"

namespace tallyforge {

std::vector<std::optional<double>> ratesPerInterval(std::span<const RunningTotal> totals,
                                                    double unitsPerCount) {
    std::vector<std::optional<double>> rates(totals.size());
    for (std::size_t i = 1; i < totals.size(); ++i) {
        const RunningTotal& before = totals[i - 1];
        const RunningTotal& after = totals[i];
        if (!before.count || !after.count) continue;
        const double seconds = after.seconds - before.seconds;
        const double moved = *after.count - *before.count;
        // Written as a negation so a NaN time difference is skipped too; no movement still gives a
        // rate of 0.
        if (!(seconds > 0) || moved < 0) continue;
        rates[i] = moved * unitsPerCount / seconds;
    }
    return rates;
}

}  // namespace tallyforge
