#pragma once

// The OpenCL compute benchmark behind TallyforgeRunOpenCL. Internal to the native module.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "native/opencl_handle.h"
#include "native/tallyforge_native.h"

namespace tallyforge::native {

// The kernel, one line, built with kTFOpenCLBuildOptions; kernel name "bench".
extern const char* const kTFOpenCLKernelSource;
inline constexpr const char* kTFOpenCLBuildOptions = "-cl-fast-relaxed-math";
inline constexpr std::size_t kTFOpenCLLocalSize = 128;
// A launch is sized to take about this long, so a stop waits for at most about one of them.
inline constexpr double kTFOpenCLSliceSeconds = 0.05;
// The first launch of a run covers this many work items (or the whole range if smaller); later
// ones grow or shrink towards kTFOpenCLSliceSeconds, at most fourfold at a time.
inline constexpr std::size_t kTFOpenCLFirstSlice = kTFOpenCLLocalSize * 64;
// The work items of the run after the timed loop that the known-answer check compares.
inline constexpr std::size_t kTFOpenCLCheckedItems = kTFOpenCLLocalSize * 128;
// Floating-point operations credited per element and iteration of the kernel.
inline constexpr double kTFOpenCLFlopsPerElementIteration = 42.0;
inline constexpr std::int32_t kTFOpenCLStopped = -4;
inline constexpr std::int32_t kTFOpenCLMismatch = -5;

// The first GPU device of the platforms in order, else the first CPU device (at most 8
// platforms and 8 devices of a type each). 0 when found; the platform call's error when it
// fails; -1 without platforms; -2 without a GPU or CPU device.
std::int32_t TFFindOpenCLDevice(cl_device_id* device, cl_platform_id* platform);

void TFResult(TallyforgeOpenCLResult* out, std::int32_t status, double score, double gflops, double usedGPU,
              double seconds);

// Seconds on a clock that only moves forwards; differences of two readings are elapsed time.
double TFNow();

// `count` rounded up to whole work groups.
std::size_t TFGlobalSize(std::int32_t count);

// The work items of the next launch after one of `items` items took `seconds`: scaled towards
// kTFOpenCLSliceSeconds, between a quarter and four times `items`, in whole work groups, at
// least one group and at most `global`.
std::size_t TFNextSlice(std::size_t items, double seconds, std::size_t global);

// The elements (below `count`) among the work items offset .. offset + items - 1: the padding of
// the last work group computes nothing.
std::int64_t TFElementsIn(std::size_t offset, std::size_t items, std::int32_t count);

// Whether the caller's stop flag is set (read atomically); a null flag never is.
bool TFStopRequested(const volatile std::int32_t* stop);

// What one run did, for the tests.
struct TFOpenCLTrace {
    std::size_t globalSize = 0;
    std::size_t localSize = 0;
    long long runs = 0;
    cl_device_type deviceType = 0;
    std::int32_t count = 0;       // after clamping
    std::int32_t iterations = 0;  // after clamping
    long long launches = 0;       // kernel launches finished (a run is one or more)
    // Called after every finished launch with the launches so far, before the stop flag is read
    // again; a test sets the flag from here to stop at an exact point.
    std::function<void(long long launches)> afterLaunch;
};

// TallyforgeRunOpenCLChecked with the kernel text as a parameter (so a test can make the build
// fail) and an optional trace. The trace is filled on every path that reached the kernel loop.
TallyforgeOpenCLResult TFRunOpenCL(std::int32_t count, std::int32_t iterations, double seconds,
                                   const char* source, TFOpenCLTrace* trace,
                                   const volatile std::int32_t* stop = nullptr,
                                   const TallyforgeOpenCLCheck* check = nullptr);

}  // namespace tallyforge::native
