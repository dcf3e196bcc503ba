// Driver of bench/sha256-vs-openssl: runs the "CPU Workflow" workload once with its standard
// settings and prints its rate in 2^20-byte MB/s and its worker count, one "key=value" a line.
#include <cstdio>
#include <stop_token>

#include "model/benchmark_id.h"
#include "workloads/cpu/developer_workflow.h"

int main() {
    using namespace tallyforge;
    const BenchmarkOutcome outcome =
        BenchmarkRunner::runCPUDeveloper(std::stop_token{}, BenchmarkID::cpuCrypto);
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "CPU Workflow failed: %s\n", outcome.detail.c_str());
        return 1;
    }
    // The score is rate x 2.4; dividing it back gives the rate unrounded.
    std::printf("tallyforge_mb_per_s=%.3f\n", outcome.score / 2.4);
    std::printf("threads=%s\n", outcome.secondary ? outcome.secondary->value.c_str() : "?");
    std::printf("seconds=%.3f\n", outcome.duration);
    std::printf("detail=%s\n", outcome.detail.c_str());
    return 0;
}
