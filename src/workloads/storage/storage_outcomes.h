#pragma once

#include <string>
#include <string_view>

#include "model/records.h"

namespace tallyforge::BenchmarkRunner {

// A rate in MB/s (2^20 bytes) as shown: "x.yz" "GB/s" from 1024 MB/s, else "x" "MB/s".
MeasurementLine rateLine(std::string label, double megabytesPerSecond);

// The failed outcome of a storage test: detail = `prefix` + `description`.
BenchmarkOutcome storageFailure(std::string_view prefix, std::string_view description);

}  // namespace tallyforge::BenchmarkRunner
