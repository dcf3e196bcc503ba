/*
 * Builds one summary per timing series: the workers' histograms are merged before any percentile
 * is read, so the figures describe the pooled samples and not an average of per-worker
 * percentiles.
 */
#include "run/unit_percentiles.h"

#include "run/frame_percentiles.h"

namespace tallyforge {

std::vector<PercentileSeries> percentileSeries(const UnitTimings& timings) {
    std::vector<PercentileSeries> out;
    for (const UnitTimingSeries& series : timings.series()) {
        const LatencyHistogram merged = mergedHistograms(series.perWorker);
        PercentileSeries one;
        one.name = series.name;
        one.count = merged.count();
        if (series.kind == UnitTimingKind::latency) {
            const auto latency = latencyPercentiles(merged);
            // The continue also drops the name and count already filled in, so the result can hold
            // fewer entries than timings.series(); match them by name, not by index.
            if (!latency) continue;
            one.p50Milliseconds = latency->p50;
            one.p99Milliseconds = latency->p99;
            one.p999Milliseconds = latency->p999;
            one.longestMilliseconds = latency->longest;
        } else {
            const auto frames = framePercentiles(merged);
            if (!frames) continue;
            one.p50Milliseconds = frames->p50Milliseconds;
            one.p99Milliseconds = frames->p99Milliseconds;
            one.longestMilliseconds = frames->longestMilliseconds;
            // The other kinds read here keep this field's default, and p999Milliseconds stays
            // unset throughout this branch.
            if (series.kind == UnitTimingKind::shownFrame) one.onePercentLowFPS = frames->onePercentLowFPS;
        }
        out.push_back(std::move(one));
    }
    return out;
}

}  // namespace tallyforge
