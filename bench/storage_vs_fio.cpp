// Driver for bench/storage-vs-fio: runs one storage benchmark with the app's defaults and prints
// its figures as key=value pairs for the script to set beside fio's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/aligned_buffer.h"
#include "platform/temp_directory.h"
#include "workloads/storage/sequential_io.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"
#include "workloads/storage/storage_workspace.h"

using namespace tallyforge;

namespace {

// A rate line back in MB/s (the unit fio's bw_bytes / 2^20 is in), or IOPS as they stand.
double figure(const MeasurementLine& line) {
    const double value = std::strtod(line.value.c_str(), nullptr);
    return line.unit == "GB/s" ? value * 1024 : value;
}

int report(const BenchmarkOutcome& outcome) {
    if (outcome.status != OutcomeStatus::ok || !outcome.secondary) {
        std::fprintf(stderr, "%s\n", outcome.detail.c_str());
        return 1;
    }
    std::printf("read=%.2f write=%.2f seconds=%.3f\n", figure(outcome.primary), figure(*outcome.secondary),
                outcome.duration);
    std::fprintf(stderr, "%s | %s %s | %s %s\n", outcome.detail.c_str(), outcome.primary.value.c_str(),
                 outcome.primary.unit.c_str(), outcome.secondary->value.c_str(),
                 outcome.secondary->unit.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "info") {
        const auto directory = userTemporaryDirectory();
        const auto size = BenchmarkRunner::diskSpeedFileSize(directory);
        if (!size) {
            std::fprintf(stderr, "%s\n", size.error().description.c_str());
            return 1;
        }
        std::printf("directory=%s\nreal_speed_file_size=%lld\n", directory.c_str(),
                    static_cast<long long>(*size));
        return 0;
    }
    // The real-speed read series alone, on a file someone else wrote (to set it beside fio's read
    // of the very same file): read-series FILE SIZE -> read=<MB/s> passes=<n> uncached=<0|1>.
    if (command == "read-series" && argc == 4) {
        auto buffer = AlignedBuffer::allocate(BenchmarkRunner::kSequentialBlockSize,
                                              BenchmarkRunner::kSequentialBufferAlignment);
        if (!buffer) return 1;
        const auto read = BenchmarkRunner::performSequentialRead(
            {}, argv[2], std::atoll(argv[3]), BenchmarkRunner::kSequentialBlockSize, buffer->data());
        if (!read) {
            std::fprintf(stderr, "%s\n", read.error().description.c_str());
            return 1;
        }
        std::printf("read=%.2f passes=%d uncached=%d\n",
                    static_cast<double>(read->bytes) / read->seconds / 1048576.0, read->passes,
                    read->uncached ? 1 : 0);
        return 0;
    }
    if (command == "sequential") return report(BenchmarkRunner::runSSDSequential({}));
    if (command == "realspeed") return report(BenchmarkRunner::runSSDRealSpeed({}));
    if (command == "random") return report(BenchmarkRunner::runSSDRandom({}));
    std::fprintf(stderr, "usage: storage_vs_fio info|sequential|realspeed|random|read-series FILE SIZE\n");
    return 2;
}
