#pragma once

// The OpenCL compute benchmark behind TallyforgeRunOpenCL. Internal to the native module.

#include <cstddef>
#include <cstdint>

#include "native/opencl_handle.h"
#include "native/tallyforge_native.h"

namespace tallyforge::native {

// The kernel, one line, built with kTFOpenCLBuildOptions; kernel name "bench".
extern const char* const kTFOpenCLKernelSource;
inline constexpr const char* kTFOpenCLBuildOptions = "-cl-fast-relaxed-math";
inline constexpr std::size_t kTFOpenCLLocalSize = 128;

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

// What one run did, for the tests.
struct TFOpenCLTrace {
    std::size_t globalSize = 0;
    std::size_t localSize = 0;
    long long runs = 0;
    cl_device_type deviceType = 0;
    std::int32_t count = 0;       // after clamping
    std::int32_t iterations = 0;  // after clamping
};

// TallyforgeRunOpenCL with the kernel text as a parameter (so a test can make the build fail)
// and an optional trace.
TallyforgeOpenCLResult TFRunOpenCL(std::int32_t count, std::int32_t iterations, double seconds,
                                   const char* source, TFOpenCLTrace* trace);

}  // namespace tallyforge::native
