// Every CPU and storage benchmark as one standard pass under a given known-answer check: the
// table the verification benches run with their checks on and off.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/benchmark_id.h"
#include "model/records.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/developer_workflow.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/cpu/raw_cpu_decode.h"
#include "workloads/storage/ssd_random.h"
#include "workloads/storage/ssd_real_speed.h"
#include "workloads/storage/ssd_sequential.h"

// What differs between workloads is bound inside `run`, so a caller varies only the time and the
// check and can call the same row again under another check.
struct CheckedPass {
    const char* name;
    // `check` is passed by reference for each call and is not stored in the row.
    std::function<tallyforge::BenchmarkOutcome(double seconds, const tallyforge::WorkCheck& check)> run;
    bool cpu;  // a CPU pass can check every unit; storage reads its file back after the timed series
};

// `workers` for the multi-core pass; the storage tests on files of `fileBytes`.
inline std::vector<CheckedPass> checkedPasses(int workers, std::int64_t fileBytes) {
    using namespace tallyforge;
    using namespace tallyforge::BenchmarkRunner;
    // Each row fills name, run and cpu in declaration order. The lambdas capture `workers` and
    // `fileBytes` by value, so the table stays usable after this function has returned.
    return {
        {"CPU Single-Core",
         [](double s, const WorkCheck& c) {
             // The worker count is fixed at one here, whatever `workers` is.
             return runCPUWorkloadProfile({}, 1, BenchmarkID::cpuInteger, "Single-Core", s, c);
         },
         true},
        {"CPU Multi-Core",
         [workers](double s, const WorkCheck& c) {
             // A count of zero or less is raised to one worker: 0 runs 1, 8 runs 8.
             return runCPUWorkloadProfile({}, std::max(workers, 1), BenchmarkID::cpuFloating, "Multi-Core", s,
                                          c);
         },
         true},
        {"CPU Workflow",
         [](double s, const WorkCheck& c) { return runCPUDeveloper({}, BenchmarkID::cpuCrypto, s, c); },
         true},
        {"Memory Stream",
         [](double s, const WorkCheck& c) { return runMemoryStream({}, s, memoryStreamElements, c); }, true},
        {"CPU Tile Render",
         [](double s, const WorkCheck& c) {
             // Only the time and the check are set; the other settings keep their defaults.
             CineTileSettings settings;
             settings.targetSeconds = s;
             settings.check = c;
             return runCineTile({}, settings);
         },
         true},
        {"RAW CPU Decode",
         [](double s, const WorkCheck& c) {
             RawCPUDecodeSettings settings;
             settings.targetSeconds = s;
             settings.check = c;
             return runRawCPUDecode({}, settings);
         },
         true},
        {"SSD Sequential",
         [fileBytes](double, const WorkCheck& c) {
             // The time argument is unnamed because it is not used: asking for 2 or 20 seconds
             // makes the same request, and only `fileBytes` changes it from here.
             SSDSequentialOptions options;
             options.fileSize = fileBytes;
             options.check = c;
             return runSSDSequential({}, options);
         },
         false},
        {"SSD Real Speed",
         [fileBytes](double s, const WorkCheck& c) {
             SSDRealSpeedOptions options;
             options.fileSize = fileBytes;
             // The division is in double, so 5 seconds gives 2.5 to a series with nothing
             // truncated.
             options.targetSeconds = s / 2;  // per series
             options.check = c;
             return runSSDRealSpeed({}, options);
         },
         false},
        {"SSD Random",
         [fileBytes](double s, const WorkCheck& c) {
             SSDRandomOptions options;
             options.fileSize = fileBytes;
             // The full time goes in here, not half as for the real-speed pass.
             options.targetSeconds = s;
             options.check = c;
             return runSSDRandom({}, options);
         },
         false},
    };
}
