/*
 * Turns a storage test's numbers and error texts into the lines and outcomes shown for it.
 */
#include "workloads/storage/storage_outcomes.h"

#include "model/text_rules.h"

namespace tallyforge::BenchmarkRunner {

MeasurementLine rateLine(std::string label, double megabytesPerSecond) {
    // 1536 becomes "1.50" "GB/s", while 512 stays "512" "MB/s".
    if (megabytesPerSecond >= 1024) {
        return {std::move(label), format(megabytesPerSecond / 1024, 2), "GB/s"};
    }
    return {std::move(label), format(megabytesPerSecond, 0), "MB/s"};
}

BenchmarkOutcome storageFailure(std::string_view prefix, std::string_view description) {
    std::string detail(prefix);
    detail += description;
    return BenchmarkOutcome::failed(std::move(detail));
}

}  // namespace tallyforge::BenchmarkRunner
