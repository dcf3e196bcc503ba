#pragma once

// The timelines a run's JSON keeps beside its results, read back in the file's order: what
// `history show --timeline` prints and `--csv` writes. A run written before timelines were kept
// reads as results without one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/expected.h"
#include "run/result_percentiles.h"
#include "run/timeline.h"

namespace tallyforge {

struct ResultTimeline {
    BenchmarkID id = BenchmarkID::cpuInteger;
    std::optional<Timeline> timeline;           // absent: none kept, or one that does not read
    std::vector<PercentileSeries> percentiles;  // empty: none kept, or a list that does not read
};

// Every result of a known benchmark, in order; the error is one line, as parseRunDocument's.
Expected<std::vector<ResultTimeline>, std::string> runTimelines(std::string_view text);

}  // namespace tallyforge
